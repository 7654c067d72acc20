// The mapping between JSON (json-c) and script values: a ds_map to JSON text and JSON text to a new
// ds_map. Objects become maps and arrays lists, nested ones marked as owned by their holder.
#pragma once

#include <cstdint>
#include <string>

// The JSON text of the map under id, as json_encode writes it; false, with out empty, when there is no
// such map. Members in the map's iteration order; a real key is written as its value truncated to an
// integer; reals with six decimals; a list or map a value owns as a nested array or object.
bool Json_MapToText(int32_t mapId, std::string* out);
// Parses JSON text whose top level is an object into a new map (nested objects and arrays become owned maps
// and lists, which take their ids before their holder); returns its id, -1 when the text does not parse
// or its top level is not an object. target is -1 (a new map).
int32_t Json_TextToMap(const char* text, int32_t target);

// json_decode of a text: an object is parsed as it is; an array becomes the member "default" of a new
// object, and any other text the string member "default" (also when the object or array does not parse).
// Returns the new map's id, or -1 when nothing parses. Once the shut-down signal came the text is parsed no
// further (-1), or the map gets no more members (the run is ending).
int32_t Json_DecodeText(const char* text);
// json_decode of a number: the map whose "default" is the number's text with two decimals.
int32_t Json_DecodeReal(double value);
