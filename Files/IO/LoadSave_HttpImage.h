// Images downloaded into sprites and backgrounds. A sprite or background added or replaced from an
// "http://" or "https://" name starts an HTTP GET carrying a download record and stays empty until the
// asynchronous pass completes the request. Completion makes the image-loaded event's map (sub-type 60) and,
// for a whole 200 answer, hands the bytes to the resource's owner to decode into the slot the record names;
// the event fires whether or not an image loaded.
#pragma once

#include <cstdint>

struct HTTP_REQ_CONTEXT;

// What a download remembers of the add or replace that started it.
struct ImageDownload {
  int32_t index = -1;  // the sprite or background
  int32_t frames = 1;  // sprites: the frames of the strip
  int32_t xOrigin = 0;
  int32_t yOrigin = 0;
  bool precise = false;
  bool transparent = false;
  bool smooth = false;
  bool preload = false;
};

// The resource kind a download fills, supplied by the module that owns it.
struct ImageDownloadTarget {
  // Whether the slot still holds a resource: one deleted while the transfer ran gets nothing.
  bool (*holds)(int32_t index);
  // Decodes the image bytes into the resource; false when they are no image it reads.
  bool (*load)(const ImageDownload& download, const uint8_t* bytes, int32_t length);
  // The console line when nothing decoded, before the URL.
  const char* failureText;
};

extern const char* const kSpriteDownloadFailure;      // "Failed to decode data in Sprite_Add "
extern const char* const kBackgroundDownloadFailure;  // "Failed to decode background data in "

// Starts the GET of url for the download (copied); the target must outlive the request. True when a
// request was made.
bool LoadSave_HttpGetImage(const char* url, const ImageDownload& download, const ImageDownloadTarget* target);

// The completion step of those requests: the map {"filename": the URL, "id": the index, "http_status",
// "status": 0 when bytes arrived, else -1} goes to *mapId; a 200 answer that came whole, to a slot that
// still holds its resource, is loaded, and the failure line logged when it does not decode. Returns 60.
int32_t LoadSave_HttpImageLoaded(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
