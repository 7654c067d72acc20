// Images downloaded into sprites and backgrounds: the download record travels with the GET as its user data.
#include "Files/IO/LoadSave_HttpImage.h"

#include "Files/Base/VCL.h"
#include "Files/IO/LoadSave_Http.h"

const char* const kSpriteDownloadFailure = "Failed to decode data in Sprite_Add ";
const char* const kBackgroundDownloadFailure = "Failed to decode background data in ";

namespace {

struct ImageDownloadData {
  ImageDownload download;
  const ImageDownloadTarget* target;
};

void FreeDownload(HTTP_REQ_CONTEXT* record) {
  delete static_cast<ImageDownloadData*>(record->userData);
  record->userData = nullptr;
}

}  // namespace

bool LoadSave_HttpGetImage(const char* url, const ImageDownload& download, const ImageDownloadTarget* target) {
  auto* data = new ImageDownloadData{download, target};
  int32_t id = Async_NextRequestId();
  LoadSave_HttpGet(url, LoadSave_HttpImageLoaded, FreeDownload, data);
  if (Async_NextRequestId() != id) return true;
  delete data;  // no record took it
  return false;
}

int32_t LoadSave_HttpImageLoaded(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId) {
  const auto* data = static_cast<const ImageDownloadData*>(userData);
  const char* url = record->url != nullptr ? record->url : "";
  int32_t status = record->httpStatus.load();
  int32_t received = record->received.load();
  // A body cut off by an error is not the image, even when what arrived would decode.
  bool whole = static_cast<HTTP_REQ_CONTEXT_WIN32*>(record)->errorText == nullptr;
  const AsyncMapEntry entries[] = {{"filename", 0.0, url},
                                   {"id", static_cast<double>(data->download.index), nullptr},
                                   {"http_status", static_cast<double>(status), nullptr},
                                   {"status", whole && received > 0 ? 0.0 : -1.0, nullptr}};
  *mapId = Async_CreateMap(4, entries);
  if (status == 200 && received > 0 && whole && data->target->holds(data->download.index) &&
      !data->target->load(data->download, record->responseBuffer, received))
    g_Console->Output("%s%s\n", data->target->failureText, url);
  return kAsyncImageLoaded;
}
