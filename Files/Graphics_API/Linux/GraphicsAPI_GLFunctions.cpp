// Loading of the OpenGL entry points through SDL.
#include "Files/Graphics_API/Linux/GraphicsAPI_GLFunctions.h"

#include <SDL.h>

// Fills the shared OpenGL function table through SDL by expanding the header's two lists, the
// required one first; a context must already be current.
GLFunctions gl;

bool GLFunctions_Load(const char** missing) {
  *missing = nullptr;
// Only the first missing name is kept, and loading goes on after it.
#define GRAPHICS_GL_LOAD(type, name)                                   \
  gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); \
  if (gl.name == nullptr && *missing == nullptr) *missing = "gl" #name;
  GRAPHICS_GL_FUNCTIONS(GRAPHICS_GL_LOAD)
#undef GRAPHICS_GL_LOAD
#define GRAPHICS_GL_LOAD_OPTIONAL(type, name) gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));
  GRAPHICS_GL_OPTIONAL_FUNCTIONS(GRAPHICS_GL_LOAD_OPTIONAL)
#undef GRAPHICS_GL_LOAD_OPTIONAL
  return *missing == nullptr;
}
