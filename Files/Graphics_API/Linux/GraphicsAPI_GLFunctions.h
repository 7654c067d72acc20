// The OpenGL entry points the device layer calls, loaded through SDL once a context exists, so the layer
// never depends on which library exports them.
#pragma once

#include <GL/glcorearb.h>

// Names each OpenGL entry point once in a macro list and turns the lists into a struct of typed
// function pointers with one global instance. An entry pairs a pointer type from glcorearb.h with
// the function's name without its gl prefix, and whoever expands a list passes a macro taking that
// pair. The struct expands both lists to declare its members, and GLFunctions_Load expands them
// again to fetch the addresses, so a new function needs one new entry and no other edit to be
// declared and loaded. Loading must come first, with a context current, before calls through gl.
#define GRAPHICS_GL_FUNCTIONS(X)                                             \
  X(PFNGLGETSTRINGPROC, GetString)                                           \
  X(PFNGLGETSTRINGIPROC, GetStringi)                                         \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                                       \
  X(PFNGLGETERRORPROC, GetError)                                             \
  X(PFNGLENABLEPROC, Enable)                                                 \
  X(PFNGLDISABLEPROC, Disable)                                               \
  X(PFNGLVIEWPORTPROC, Viewport)                                             \
  X(PFNGLSCISSORPROC, Scissor)                                               \
  X(PFNGLCLEARCOLORPROC, ClearColor)                                         \
  X(PFNGLCLEARDEPTHPROC, ClearDepth)                                         \
  X(PFNGLCLEARSTENCILPROC, ClearStencil)                                     \
  X(PFNGLCLEARPROC, Clear)                                                   \
  X(PFNGLCOLORMASKPROC, ColorMask)                                           \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                           \
  X(PFNGLSTENCILMASKPROC, StencilMask)                                       \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                           \
  X(PFNGLBLENDFUNCPROC, BlendFunc)                                           \
  X(PFNGLBLENDEQUATIONPROC, BlendEquation)                                   \
  X(PFNGLBLENDCOLORPROC, BlendColor)                                         \
  X(PFNGLDEPTHRANGEPROC, DepthRange)                                         \
  X(PFNGLPOINTSIZEPROC, PointSize)                                           \
  X(PFNGLCULLFACEPROC, CullFace)                                             \
  X(PFNGLFRONTFACEPROC, FrontFace)                                           \
  X(PFNGLPOLYGONMODEPROC, PolygonMode)                                       \
  X(PFNGLSTENCILFUNCPROC, StencilFunc)                                       \
  X(PFNGLSTENCILOPPROC, StencilOp)                                           \
  X(PFNGLPROVOKINGVERTEXPROC, ProvokingVertex)                               \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                       \
  X(PFNGLREADPIXELSPROC, ReadPixels)                                         \
  X(PFNGLREADBUFFERPROC, ReadBuffer)                                         \
  X(PFNGLDRAWBUFFERPROC, DrawBuffer)                                         \
  X(PFNGLFINISHPROC, Finish)                                                 \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                               \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                         \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                               \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)               \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                 \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                             \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                       \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                             \
  X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                       \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample) \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                               \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                         \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                   \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                         \
  X(PFNGLBUFFERDATAPROC, BufferData)                                         \
  X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                                 \
  X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                       \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                               \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                         \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                               \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)               \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)             \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                       \
  X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                                 \
  X(PFNGLCREATESHADERPROC, CreateShader)                                     \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                                     \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                                   \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                       \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                             \
  X(PFNGLDELETESHADERPROC, DeleteShader)                                     \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                   \
  X(PFNGLATTACHSHADERPROC, AttachShader)                                     \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                       \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                     \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                           \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                   \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                         \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                         \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                           \
  X(PFNGLUNIFORM1FPROC, Uniform1f)                                           \
  X(PFNGLUNIFORM2FPROC, Uniform2f)                                           \
  X(PFNGLUNIFORM3FPROC, Uniform3f)                                           \
  X(PFNGLUNIFORM4FPROC, Uniform4f)                                           \
  X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                         \
  X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv)                             \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                             \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                         \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                   \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                                       \
  X(PFNGLGENTEXTURESPROC, GenTextures)                                       \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                 \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                         \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                   \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                   \
  X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, CompressedTexSubImage2D)               \
  X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                                 \
  X(PFNGLGETTEXIMAGEPROC, GetTexImage)                                       \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                     \
  X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                       \
  X(PFNGLGENSAMPLERSPROC, GenSamplers)                                       \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                 \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                                       \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                           \
  X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv) \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                         \
  X(PFNGLGETACTIVEATTRIBPROC, GetActiveAttrib)                               \
  X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation)                           \
  X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform)                             \
  X(PFNGLUNIFORM1FVPROC, Uniform1fv)                                         \
  X(PFNGLUNIFORM2FVPROC, Uniform2fv)                                         \
  X(PFNGLUNIFORM3FVPROC, Uniform3fv)                                         \
  X(PFNGLUNIFORM1IVPROC, Uniform1iv)                                         \
  X(PFNGLUNIFORM2IVPROC, Uniform2iv)                                         \
  X(PFNGLUNIFORM3IVPROC, Uniform3iv)                                         \
  X(PFNGLUNIFORM4IVPROC, Uniform4iv)                                         \
  X(PFNGLUNIFORM1UIVPROC, Uniform1uiv)                                       \
  X(PFNGLUNIFORM2UIVPROC, Uniform2uiv)                                       \
  X(PFNGLUNIFORM3UIVPROC, Uniform3uiv)                                       \
  X(PFNGLUNIFORM4UIVPROC, Uniform4uiv)                                       \
  X(PFNGLUNIFORMMATRIX2FVPROC, UniformMatrix2fv)                             \
  X(PFNGLUNIFORMMATRIX2X3FVPROC, UniformMatrix2x3fv)                         \
  X(PFNGLUNIFORMMATRIX3X2FVPROC, UniformMatrix3x2fv)                         \
  X(PFNGLUNIFORMMATRIX2X4FVPROC, UniformMatrix2x4fv)                         \
  X(PFNGLUNIFORMMATRIX4X2FVPROC, UniformMatrix4x2fv)                         \
  X(PFNGLUNIFORMMATRIX3X4FVPROC, UniformMatrix3x4fv)                         \
  X(PFNGLUNIFORMMATRIX4X3FVPROC, UniformMatrix4x3fv)

// Present only with newer versions or their extensions (clip control; buffer storage and fences); the
// device layer checks for those itself.
#define GRAPHICS_GL_OPTIONAL_FUNCTIONS(X)    \
  X(PFNGLCLIPCONTROLPROC, ClipControl)       \
  X(PFNGLBUFFERSTORAGEPROC, BufferStorage)   \
  X(PFNGLFENCESYNCPROC, FenceSync)           \
  X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync) \
  X(PFNGLGETPROGRAMRESOURCEINDEXPROC, GetProgramResourceIndex) \
  X(PFNGLGETPROGRAMRESOURCEIVPROC, GetProgramResourceiv) \
  X(PFNGLDELETESYNCPROC, DeleteSync)

// Each member is a plain function pointer, so a call reads like the C function with a dot after
// the gl: gl.Enable(cap) goes where glEnable(cap) would. The arguments are still checked by the
// compiler, because the members have the exact types from the OpenGL header. The struct has no
// constructor and gives its members no default, so a local instance would hold indeterminate
// pointers, while the global one starts zeroed. It owns nothing: the pointers need no release, and
// a copy made before loading would stay unloaded, since GLFunctions_Load writes to the global
// instance alone.
struct GLFunctions {
// Turns one list entry into one member: X(PFNGLENABLEPROC, Enable) becomes PFNGLENABLEPROC Enable;
// in the struct. The semicolon belongs to this macro and not to the lists, because the loader's
// macros expand the same entries to whole statements. The type argument is pasted as it stands, so
// it has to be a single type name without a comma. The spelling of the name matters beyond this
// struct: the loader turns it into a string with gl in front, so a misspelt one still compiles
// here and only shows when its address is looked up at run time.
#define GRAPHICS_GL_DECLARE(type, name) type name;
  // The list an entry stands in decides what its absence means, not how it is declared: both give
  // the same kind of member. A missing function from this first list makes GLFunctions_Load return
  // false, while one from the optional list is just left null and goes unreported, so callers have
  // to test for support before using it. Take ClipControl: without it the load can still succeed.
  // Moving an entry from here to the optional list therefore calls for a check at its uses. A name
  // put in both lists would declare the member twice and stop the build.
  GRAPHICS_GL_FUNCTIONS(GRAPHICS_GL_DECLARE)
  GRAPHICS_GL_OPTIONAL_FUNCTIONS(GRAPHICS_GL_DECLARE)
#undef GRAPHICS_GL_DECLARE
};

// The one table shared by the code that includes this header, defined beside the loader. Having
// static storage, it starts with null pointers, so a call through gl before GLFunctions_Load has
// run would go to a null address. The loader writes the members one after another with no lock, so
// it has to finish before another thread calls through the table. A load that returns false still
// leaves the pointers it did find in place. Loading again overwrites every member, so it can be
// repeated for a new context.
extern GLFunctions gl;

// Loads every entry point from the current context; false (with the first missing name) when one of the
// required ones is absent.
bool GLFunctions_Load(const char** missing);
