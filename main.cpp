// The runner's entry: plays the game file beside it, or the one named with "-game".
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Run/Run_Main.h"

int main(int argc, char** argv) {
  int exitCode = 0;
  if (GR_D3D_DisplayGuardEntry(argc, argv, &exitCode)) return exitCode;
  return Run_Main(argc, argv);
}
