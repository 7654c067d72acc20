// The runner's entry: plays the game file beside it, or the one named with "-game".
#include "Files/Run/Run_Main.h"

int main(int argc, char** argv) { return Run_Main(argc, argv); }
