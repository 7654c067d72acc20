// The highscore built-ins: they read and change the highscore table (Run_Score.h). They register at the
// start of the built-in registration, with the table's own loading.
#pragma once

void Function_Highscore_Init();
