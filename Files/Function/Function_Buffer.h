// The buffer_* built-ins: thin bindings over the buffer table, the buffers' typed and whole-block operations
// and the asynchronous saves and loads. Registered by the "Buffers.." family.
#pragma once

void Buffer_Init();
