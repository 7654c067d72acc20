// The HTTP built-ins (http_get, http_post_string, http_get_file, http_request): thin bindings that start
// transfers and, once a transfer is complete, hand its result to the game as asynchronous event 62.
#pragma once

#include <cstdint>
#include <string>

// Function_Http_Register (Function_File.h) registers them, between the ini and the JSON built-ins.

// The header lines of http_request from a ds_map: "key: value" and CR LF per entry in the map's order,
// keys and values that are not texts written as text. A pair holding CR or LF is dropped, and an id that
// names no map gives no lines.
std::string Http_HeaderTextFromMap(int32_t mapId);
