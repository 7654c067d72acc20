// Saving the window's picture: the back buffer at the client size, opaque, as a PNG file in the save area.
#include <cstdint>

#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Object/Object_Command.h"
#include "Platform/MemoryManager.h"

void Command_ScreenSave(const char* fileName) {
  if (fileName == nullptr || fileName[0] == '\0') {
    Error_Runtime("Trying to save screen to empty image file name.", false);
    return;
  }
  int32_t width = GR_Window_GetWidth(), height = GR_Window_GetHeight();
  uint8_t* pixels = GR_D3D_ReadScreen(width, height, 0, 0, &width, &height);
  if (pixels == nullptr) return;
  Graphics_SwapRedBlue(pixels, width * height);
  // The back buffer's alpha is whatever drawing left there: a picture of the window is opaque.
  Graphics_FillAlpha(pixels, width * height);
  write_png_file(fileName, pixels, width, height);
  MemoryManager_Free(pixels);
}
