// Internal to engine/platform/gl: the GL entry points beyond 1.1, loaded through SDL
// for the current context. Not for use outside this folder.
#pragma once

#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_opengl_glext.h>

#include <string>

namespace Kivo {

// X-macro list pairing each function-pointer type from SDL_opengl_glext.h with its GL name. It is
// expanded twice below, once to declare the members and once to load them, so adding an entry here
// adds both. GL 1.1 calls such as glGenTextures, glTexImage2D and glDrawArrays are called directly
// and are not in this table.
#define KIVO_GL_FUNCTIONS(X)                                              \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                          \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                          \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                    \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)            \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                        \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                        \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                  \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                  \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)          \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                          \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                              \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                  \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                        \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                              \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                    \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                  \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                      \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                              \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                    \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                    \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                        \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                      \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                                      \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                          \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                          \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                    \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                    \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                    \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                              \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                    \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                  \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)          \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                              \
  X(PFNGLGENSAMPLERSPROC, glGenSamplers)                                  \
  X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                            \
  X(PFNGLBINDSAMPLERPROC, glBindSampler)                                  \
  X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                      \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)

// One pointer per listed entry point. The addresses are looked up for whichever context is current
// when Load runs, which is why each user keeps its own instance (GlReferenceSprites holds one in
// its Impl).
struct GlFunctions {
// Each entry becomes a member `type name = nullptr;`, so every pointer is null until Load sets it.
#define KIVO_GL_DECLARE(type, name) type name = nullptr;
  KIVO_GL_FUNCTIONS(KIVO_GL_DECLARE)
#undef KIVO_GL_DECLARE

  // Loads every entry point of the current context; the name of a missing one in *missing.
  bool Load(std::string* missing) {
// The # operator turns the name into a string (glGenFramebuffers becomes "glGenFramebuffers") for
// SDL_GL_GetProcAddress. The first null result writes that name to *missing, which must be
// non-null, and returns false at once.
#define KIVO_GL_LOAD(type, name)                                        \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));          \
  if (!name) {                                                          \
    *missing = #name;                                                   \
    return false;                                                       \
  }
    // Loads run in list order, so a failure leaves every later entry as it was. Example: if
    // glBlitFramebuffer is absent, the ten framebuffer and renderbuffer entries above it are set,
    // *missing becomes "glBlitFramebuffer", and the shader entries stay untouched.
    KIVO_GL_FUNCTIONS(KIVO_GL_LOAD)
#undef KIVO_GL_LOAD
    return true;
  }
};

}  // namespace Kivo
