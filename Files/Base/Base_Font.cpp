// The platform font wrapper: name, height and style kept for the owner.
#include "Files/Base/Base_Font.h"

#include "Files/Base/Base_Strings.h"
#include "Platform/MemoryManager.h"

// The name is a tracked block this object owns alone: replacing it frees the old one, and GetName
// hands out a fresh copy.
TFont::~TFont() { MemoryManager_Free(m_name); }

char* TFont::GetName() const { return m_name != nullptr ? StringDuplicate(m_name) : nullptr; }

void TFont::SetName(const char* name) {
  MemoryManager_Free(m_name);
  m_name = name != nullptr ? StringDuplicate(name) : nullptr;
}

void TFont::Assign(const IKKFont* other) {
  // Self-assignment must stop here, because the name is freed before the other's is copied.
  if (other == nullptr || other == this) return;
  m_value = other->GetValue();
  MemoryManager_Free(m_name);
  m_name = other->GetName();
  m_height = other->GetHeight();
  m_style = other->GetStyle();
}
