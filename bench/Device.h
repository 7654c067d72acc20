// Opens the 640 x 480 window and the graphics device that the in-process drawing benchmarks draw on.
#pragma once

#include <cstdlib>

#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Files/Run/Run_Window.h"

namespace bench {

// On SDL's offscreen driver unless another is chosen; a second call keeps what the first opened. False when
// either could not be made.
inline bool OpenDevice() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (!Window_Exists() && !Window_Create(640, 480)) return false;
  return Device_Exists() || GR_D3D_Init(g_MainWindow, 640, 480, 0);
}

}  // namespace bench
