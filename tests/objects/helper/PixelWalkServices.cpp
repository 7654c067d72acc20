// What the precise collision tests call outside their own source, for the program that builds them alone
// with the Release flags (test_pixel_walk_optimized): no profiler, no shut-down signal, and sprites that hold
// nothing but their masks.
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

bool g_Profiling = false;
void Profiler_Enter(uint32_t, uint32_t) {}
void Profiler_Leave() {}

bool VMLongLoop::RunEnding() { return false; }

CSprite::CSprite() = default;
CSprite::~CSprite() { FreeMasks(); }

void CSprite::FreeMasks() {
  for (int32_t i = 0; i < maskCount; ++i) MemoryManager_Free(masks[i].pixels);
  MemoryManager_Free(masks);
  masks = nullptr;
  maskCount = 0;
  hasMasks = 0;
}

const uint32_t* CSprite::FramePixels(int32_t) const { return nullptr; }
