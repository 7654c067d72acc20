// The 3D module's built-ins (its registrar); of them, the two drawing-state built-ins: flushing the batched
// drawing and its textures, and switching alpha blending.
#pragma once

void Function_D3D_Init();
