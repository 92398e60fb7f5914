// [SECTION] index: Loading, Creation, Textures, Render targets, Drawing, Window
#include "engine/platform/gl/gl_device.h"

#include "engine/platform/gl/gl_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include <dlfcn.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/platform/platform.h"
#include "engine/platform/sdl/sdl_platform.h"

namespace Kivo {

// [SECTION] Loading

namespace {

const char* ErrorName(GLenum error) {
  switch (error) {
    case GL_NO_ERROR: return "GL_NO_ERROR";
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "GL_UNKNOWN_ERROR";
  }
}

const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec2 aUv2;
uniform mat4 uMatrix;
out vec4 vColor;
out vec2 vUv;
out vec2 vUv2;
void main() {
  gl_Position = uMatrix * vec4(aPos, 1.0);
  vColor = aColor;
  vUv = aUv;
  vUv2 = aUv2;
}
)";

// One program per combine mode (COMBINE 0..3 prepended): a software rasteriser runs
// both sides of a branch, so an uber-shader would sample three times per fragment.
const char* kFragmentShader = R"(
in vec4 vColor;
in vec2 vUv;
in vec2 vUv2;
uniform sampler2D uTex0;
uniform sampler2D uTex1;
out vec4 oColor;
void main() {
#if COMBINE == 0
  oColor = vColor;
#elif COMBINE == 1
  oColor = texture(uTex0, vUv) * vColor;
#elif COMBINE == 3
  oColor = texture(uTex0, vUv);
#else
  vec4 first = texture(uTex0, vUv) * vColor;
  vec4 second = texture(uTex1, vUv2);
  oColor = vec4(second.rgb, second.a * first.a);
#endif
}
)";

constexpr int kCombineCount = 4;

struct TextureInfo {
  int mWidth = 0, mHeight = 0;
  GlTextureFormat mFormat = GlTextureFormat::kArgb8888;
};

struct TargetInfo {
  GLuint mFramebuffer = 0, mColor = 0, mDepth = 0;
  int mWidth = 0, mHeight = 0;
};

void FormatOf(GlTextureFormat format, GLint* internal, GLenum* layout, GLenum* type) {
  switch (format) {
    case GlTextureFormat::kArgb8888:
      *internal = GL_RGBA8;
      *layout = GL_BGRA;
      *type = GL_UNSIGNED_INT_8_8_8_8_REV;
      break;
    case GlTextureFormat::kArgb4444:
      *internal = GL_RGBA4;
      *layout = GL_BGRA;
      *type = GL_UNSIGNED_SHORT_4_4_4_4_REV;
      break;
    case GlTextureFormat::kRgb565:
      *internal = GL_RGB565;
      *layout = GL_RGB;
      *type = GL_UNSIGNED_SHORT_5_6_5;
      break;
  }
}

}  // namespace

struct GlDevice::Impl {
  GlFunctions gl;
  SDL_Window* mWindow = nullptr;   // the platform's (not owned) or our hidden one
  bool mOwnsWindow = false;
  bool mVideoStarted = false;
  SDL_GLContext mContext = nullptr;
  GLuint mPrograms[kCombineCount] = {};  // by GlCombine
  GLint mMatrixLocs[kCombineCount] = {-1, -1, -1, -1};
  GLuint mVao = 0, mVbo = 0;
  GLuint mSamplers[2] = {0, 0};  // clamp, wrap
  std::map<uint32_t, TextureInfo> mTextures;
  std::map<uint32_t, TargetInfo> mTargets;
  uint32_t mBoundTarget = 0;
  bool mScissorOn = false;  // SetScissor's limit is in force

  // Presenting (see PresentMode). The GLX entry points are looked up through SDL, so
  // nothing here links the window system's GL library directly; the X types stand as
  // void* (Display*) and unsigned long (an X drawable id).
  PresentMode mPresentMode = PresentMode::kSwap;
  void (*mGlxCopySubBuffer)(void* display, unsigned long drawable, int x, int y, int width,
                            int height) = nullptr;
  void* (*mGlxCurrentDisplay)() = nullptr;
  unsigned long (*mGlxCurrentDrawable)() = nullptr;
  void (*mGlxQueryDrawable)(void* display, unsigned long drawable, int attribute,
                            unsigned* value) = nullptr;
  // What the window holds after the last present, valid only in a mode that keeps it:
  // the whole of `target` at `dest` in a client area of w x h px, the X drawable then
  // being drawableW x drawableH px (a drawable of another size has a new back buffer,
  // whose pixels are not the last picture).
  struct Shown {
    bool valid = false;
    uint32_t target = 0;
    Rect dest;
    int w = 0, h = 0;
    unsigned drawableW = 0, drawableH = 0;
  } mShown;

  // The pending batch: all vertices since the last flush, cut into runs of one state.
  struct Run {
    GlDrawState mState;
    bool mLines = false;
    size_t mFirst = 0, mCount = 0;
  };
  std::vector<GlVertex> mBatch;
  std::vector<Run> mRuns;
};

bool GlDrawState::operator==(const GlDrawState& other) const {
  return mTexture0 == other.mTexture0 && mTexture1 == other.mTexture1 &&
         mWrap0 == other.mWrap0 && mWrap1 == other.mWrap1 && mCombine == other.mCombine &&
         mBlend == other.mBlend &&
         std::memcmp(mMatrix, other.mMatrix, sizeof(mMatrix)) == 0;
}

// [SECTION] Creation

GlDevice::GlDevice(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}

GlDevice::~GlDevice() {
  Impl& d = *mImpl;
  if (d.mContext) {
    SDL_GL_MakeCurrent(d.mWindow, d.mContext);
    const GlFunctions& gl = d.gl;
    if (gl.glDeleteFramebuffers) {
      for (auto& [id, t] : d.mTargets) {
        gl.glDeleteFramebuffers(1, &t.mFramebuffer);
        glDeleteTextures(1, &t.mColor);
        gl.glDeleteRenderbuffers(1, &t.mDepth);
      }
      for (auto& [id, t] : d.mTextures) {
        GLuint name = id;
        glDeleteTextures(1, &name);
      }
      if (d.mSamplers[0]) gl.glDeleteSamplers(2, d.mSamplers);
      if (d.mVbo) gl.glDeleteBuffers(1, &d.mVbo);
      if (d.mVao) gl.glDeleteVertexArrays(1, &d.mVao);
      for (GLuint program : d.mPrograms) {
        if (program) gl.glDeleteProgram(program);
      }
    }
    SDL_GL_MakeCurrent(d.mWindow, nullptr);
    SDL_GL_DeleteContext(d.mContext);
  }
  if (d.mOwnsWindow && d.mWindow) SDL_DestroyWindow(d.mWindow);
  if (d.mVideoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace {
SDL_GLContext MakeContext(SDL_Window* window) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  return SDL_GL_CreateContext(window);
}
}  // namespace

std::unique_ptr<GlDevice> GlDevice::CreateForWindow(Platform& platform, std::string* error) {
  auto* sdl = dynamic_cast<SdlPlatform*>(&platform);
  SDL_Window* window = sdl ? sdl->GetSdlWindow() : nullptr;
  if (!window) {
    *error = "GL display needs the SDL platform with a main window";
    return nullptr;
  }
  if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
    *error = "the main window was not created for OpenGL";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->mWindow = window;
  impl->mContext = MakeContext(window);
  if (!impl->mContext) {
    *error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<GlDevice> device(new GlDevice(std::move(impl)));
  if (!device->Setup(error)) return nullptr;
  return device;
}

std::unique_ptr<GlDevice> GlDevice::CreateOffscreen(std::string* error) {
  auto impl = std::make_unique<Impl>();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = std::string("SDL_InitSubSystem: ") + SDL_GetError();
    return nullptr;
  }
  impl->mVideoStarted = true;
  impl->mWindow = SDL_CreateWindow("kivo-gl", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  impl->mOwnsWindow = true;
  if (!impl->mWindow) {
    *error = std::string("SDL_CreateWindow: ") + SDL_GetError();
    std::unique_ptr<GlDevice> cleanup(new GlDevice(std::move(impl)));
    return nullptr;
  }
  impl->mContext = MakeContext(impl->mWindow);
  if (!impl->mContext) {
    *error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
    std::unique_ptr<GlDevice> cleanup(new GlDevice(std::move(impl)));
    return nullptr;
  }
  std::unique_ptr<GlDevice> device(new GlDevice(std::move(impl)));
  if (!device->Setup(error)) return nullptr;
  return device;
}

namespace {
GLuint Compile(const GlFunctions& gl, GLenum kind, const char* source, std::string* error) {
  GLuint shader = gl.glCreateShader(kind);
  gl.glShaderSource(shader, 1, &source, nullptr);
  gl.glCompileShader(shader);
  GLint ok = 0;
  gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[512] = {};
    gl.glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
    *error = std::string("shader compile: ") + log;
    gl.glDeleteShader(shader);
    return 0;
  }
  return shader;
}
}  // namespace

namespace {
// Mesa's software rasteriser bins every frame into freshly allocated blocks (about 33 KB
// of state per texture change, megabytes for a busy frame) and frees them when the frame
// is done. glibc hands a freed heap top above 128 KB back to the kernel at once, so each
// frame paid for faulting those megabytes in again (measured: 20 ms of a 200-sprite frame).
// Keeping up to 64 MB of free heap top removes that churn; memory is still reused.
void KeepHeapTopForFrames() {
#if defined(__GLIBC__)
  static const bool sDone = [] {
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    return true;
  }();
  (void)sDone;
#endif
}
}  // namespace

bool GlDevice::Setup(std::string* error) {
  Impl& d = *mImpl;
  KeepHeapTopForFrames();
  SDL_GL_MakeCurrent(d.mWindow, d.mContext);
  std::string missing;
  if (!d.gl.Load(&missing)) {
    *error = "OpenGL entry point missing: " + missing;
    return false;
  }
  const GlFunctions& gl = d.gl;
  auto str = [](GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
  };
  mInfo.mVendor = str(GL_VENDOR);
  mInfo.mRenderer = str(GL_RENDERER);
  mInfo.mVersion = str(GL_VERSION);
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  mInfo.mMaxTextureSize = maxSize;
  if (!d.mOwnsWindow) ChoosePresentMode();

  GLuint vs = Compile(gl, GL_VERTEX_SHADER, kVertexShader, error);
  if (!vs) return false;
  for (int combine = 0; combine < kCombineCount; ++combine) {
    std::string source = "#version 330 core\n#define COMBINE " + std::to_string(combine) +
                         kFragmentShader;
    GLuint fs = Compile(gl, GL_FRAGMENT_SHADER, source.c_str(), error);
    if (!fs) {
      gl.glDeleteShader(vs);
      return false;
    }
    GLuint program = gl.glCreateProgram();
    d.mPrograms[combine] = program;
    gl.glAttachShader(program, vs);
    gl.glAttachShader(program, fs);
    gl.glLinkProgram(program);
    gl.glDeleteShader(fs);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
      char log[512] = {};
      gl.glGetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
      *error = std::string("shader link: ") + log;
      gl.glDeleteShader(vs);
      return false;
    }
    gl.glUseProgram(program);
    d.mMatrixLocs[combine] = gl.glGetUniformLocation(program, "uMatrix");
    GLint tex0 = gl.glGetUniformLocation(program, "uTex0");
    GLint tex1 = gl.glGetUniformLocation(program, "uTex1");
    if (tex0 >= 0) gl.glUniform1i(tex0, 0);
    if (tex1 >= 0) gl.glUniform1i(tex1, 1);
  }
  gl.glDeleteShader(vs);

  gl.glGenVertexArrays(1, &d.mVao);
  gl.glBindVertexArray(d.mVao);
  gl.glGenBuffers(1, &d.mVbo);
  gl.glBindBuffer(GL_ARRAY_BUFFER, d.mVbo);
  const GLsizei stride = sizeof(GlVertex);
  gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                           reinterpret_cast<void*>(offsetof(GlVertex, mX)));
  gl.glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                           reinterpret_cast<void*>(offsetof(GlVertex, mColor)));
  gl.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                           reinterpret_cast<void*>(offsetof(GlVertex, mU)));
  gl.glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride,
                           reinterpret_cast<void*>(offsetof(GlVertex, mU2)));
  for (GLuint i = 0; i < 4; ++i) gl.glEnableVertexAttribArray(i);

  gl.glGenSamplers(2, d.mSamplers);
  for (int i = 0; i < 2; ++i) {
    GLint wrap = i == 0 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    gl.glSamplerParameteri(d.mSamplers[i], GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glSamplerParameteri(d.mSamplers[i], GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glSamplerParameteri(d.mSamplers[i], GL_TEXTURE_WRAP_S, wrap);
    gl.glSamplerParameteri(d.mSamplers[i], GL_TEXTURE_WRAP_T, wrap);
  }
  glDisable(GL_CULL_FACE);
  glDisable(GL_DITHER);
  glEnable(GL_BLEND);
  // Depth is never written (only cleared to 1.0, the far plane), so a less-or-equal
  // test would pass every fragment that clipping keeps: GL's test stays off, where a
  // software rasteriser would read the depth of every fragment for nothing.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) {
    *error = std::string("GL set-up: ") + ErrorName(err);
    return false;
  }
  return true;
}

namespace {

// Mesa's software renderers: there a swap is a CPU copy of the whole window.
bool IsSoftwareRenderer(const std::string& renderer) {
  for (const char* name : {"llvmpipe", "softpipe", "swrast"}) {
    if (renderer.find(name) != std::string::npos) return true;
  }
  return false;
}

bool HasWord(const char* list, const char* word) {
  if (list == nullptr) return false;
  const size_t length = std::strlen(word);
  for (const char* p = std::strstr(list, word); p != nullptr; p = std::strstr(p + 1, word)) {
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[length] == '\0' || p[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// A symbol of a library the process has already loaded (SDL loads the GL and EGL
// libraries it uses); null when that library is not loaded or lacks it. Only real
// entry points come back: an API's GetProcAddress hands out stubs for names it does
// not know, which must never be called.
void* LoadedSymbol(const char* library, const char* name) {
  void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  void* symbol = dlsym(handle, name);
  dlclose(handle);  // drops the reference RTLD_NOLOAD took; SDL keeps the library
  return symbol;
}

}  // namespace

void GlDevice::ChoosePresentMode() {
  Impl& d = *mImpl;
  d.mPresentMode = PresentMode::kSwap;
  if (const char* forced = std::getenv("KIVO_GL_PRESENT"); forced && std::strcmp(forced, "swap") == 0)
    return;
  // GLX (SDL's X11 back-end): region copies from a back buffer that stays ours.
  using CurrentContextFn = void* (*)();
  using QueryContextFn = int (*)(void*, void*, int, int*);
  using QueryExtensionsFn = const char* (*)(void*, int);
  using GetProcFn = void* (*)(const unsigned char*);
  const char* glx = "libGLX.so.0";
  if (LoadedSymbol(glx, "glXGetCurrentContext") == nullptr) glx = "libGL.so.1";
  auto currentContext = reinterpret_cast<CurrentContextFn>(LoadedSymbol(glx, "glXGetCurrentContext"));
  auto queryContext = reinterpret_cast<QueryContextFn>(LoadedSymbol(glx, "glXQueryContext"));
  auto queryExtensions =
      reinterpret_cast<QueryExtensionsFn>(LoadedSymbol(glx, "glXQueryExtensionsString"));
  auto getProc = reinterpret_cast<GetProcFn>(LoadedSymbol(glx, "glXGetProcAddressARB"));
  d.mGlxCurrentDisplay = reinterpret_cast<void* (*)()>(LoadedSymbol(glx, "glXGetCurrentDisplay"));
  d.mGlxCurrentDrawable =
      reinterpret_cast<unsigned long (*)()>(LoadedSymbol(glx, "glXGetCurrentDrawable"));
  d.mGlxQueryDrawable =
      reinterpret_cast<decltype(d.mGlxQueryDrawable)>(LoadedSymbol(glx, "glXQueryDrawable"));
  void* context = currentContext ? currentContext() : nullptr;
  void* display = context && d.mGlxCurrentDisplay ? d.mGlxCurrentDisplay() : nullptr;
  if (context && display && queryContext && queryExtensions && getProc && d.mGlxCurrentDrawable &&
      d.mGlxQueryDrawable) {
    constexpr int kGlxScreen = 0x800C;
    int screen = 0;
    if (queryContext(display, context, kGlxScreen, &screen) != 0) screen = 0;
    if (IsSoftwareRenderer(mInfo.mRenderer) &&
        HasWord(queryExtensions(display, screen), "GLX_MESA_copy_sub_buffer")) {
      d.mGlxCopySubBuffer = reinterpret_cast<decltype(d.mGlxCopySubBuffer)>(
          getProc(reinterpret_cast<const unsigned char*>("glXCopySubBufferMESA")));
      if (d.mGlxCopySubBuffer) d.mPresentMode = PresentMode::kCopySubBuffer;
    }
    return;
  }
  // EGL (SDL's off-screen and Wayland back-ends): a surface that keeps its pixels.
  using EglCurrentFn = void* (*)();
  using EglSurfaceFn = void* (*)(int32_t);
  using EglQueryFn = unsigned (*)(void*, void*, int32_t, int32_t*);
  auto eglDisplay = reinterpret_cast<EglCurrentFn>(LoadedSymbol("libEGL.so.1", "eglGetCurrentDisplay"));
  auto eglSurface = reinterpret_cast<EglSurfaceFn>(LoadedSymbol("libEGL.so.1", "eglGetCurrentSurface"));
  auto eglQuery = reinterpret_cast<EglQueryFn>(LoadedSymbol("libEGL.so.1", "eglQuerySurface"));
  using EglAttribFn = unsigned (*)(void*, void*, int32_t, int32_t);
  auto eglAttrib = reinterpret_cast<EglAttribFn>(LoadedSymbol("libEGL.so.1", "eglSurfaceAttrib"));
  if (!eglDisplay || !eglSurface || !eglQuery || !eglAttrib) return;
  constexpr int32_t kEglDraw = 0x3059, kEglSwapBehavior = 0x3093, kEglBufferPreserved = 0x3094;
  void* eglDpy = eglDisplay();
  void* surface = eglDpy ? eglSurface(kEglDraw) : nullptr;
  if (surface == nullptr) return;
  // Asking may fail (the surface's configuration does not offer it): the query decides.
  eglAttrib(eglDpy, surface, kEglSwapBehavior, kEglBufferPreserved);
  int32_t behavior = 0;
  if (eglQuery(eglDpy, surface, kEglSwapBehavior, &behavior) && behavior == kEglBufferPreserved)
    d.mPresentMode = PresentMode::kPreservedSwap;
}

GlDevice::PresentMode GlDevice::GetPresentMode() const { return mImpl->mPresentMode; }

void GlDevice::Use() {
  // Several devices may live in one process (tools, tests): make ours current first.
  if (SDL_GL_GetCurrentContext() != mImpl->mContext) {
    SDL_GL_MakeCurrent(mImpl->mWindow, mImpl->mContext);
  }
}

bool GlDevice::Fail(std::string reason) {
  mLastError = std::move(reason);
  return false;
}

std::string GlDevice::TakeErrorName() {
  Use();
  GLenum first = glGetError();
  while (glGetError() != GL_NO_ERROR) {
  }
  return ErrorName(first);
}

// [SECTION] Textures

uint32_t GlDevice::CreateTexture(int width, int height, GlTextureFormat format) {
  Use();
  if (width <= 0 || height <= 0) {
    Fail("CreateTexture: empty size");
    return 0;
  }
  Flush();
  GLint internal = GL_RGBA8;
  GLenum layout = GL_BGRA, type = GL_UNSIGNED_INT_8_8_8_8_REV;
  FormatOf(format, &internal, &layout, &type);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, layout, type, nullptr);
  GLenum err = glGetError();
  if (err != GL_NO_ERROR || name == 0) {
    glDeleteTextures(1, &name);
    Fail(std::string("CreateTexture: ") + ErrorName(err));
    return 0;
  }
  mImpl->mTextures[name] = TextureInfo{width, height, format};
  return name;
}

bool GlDevice::UploadTexture(uint32_t texture, int width, int height, GlTextureFormat format,
                             const void* data) {
  Use();
  auto it = mImpl->mTextures.find(texture);
  if (it == mImpl->mTextures.end() || it->second.mWidth != width ||
      it->second.mHeight != height || it->second.mFormat != format || !data) {
    return Fail("UploadTexture: unknown texture or wrong size");
  }
  Flush();  // a pending batch may still sample the old texels
  GLint internal = GL_RGBA8;
  GLenum layout = GL_BGRA, type = GL_UNSIGNED_INT_8_8_8_8_REV;
  FormatOf(format, &internal, &layout, &type);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, layout, type, data);
  ++mUploadCount;
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) return Fail(ErrorName(err));
  return true;
}

bool GlDevice::ReadTexture(uint32_t texture, int width, int height,
                           std::vector<uint32_t>* argb) {
  Use();
  auto it = mImpl->mTextures.find(texture);
  if (it == mImpl->mTextures.end() || it->second.mWidth != width ||
      it->second.mHeight != height) {
    return Fail("ReadTexture: unknown texture or wrong size");
  }
  Flush();
  argb->assign(static_cast<size_t>(width) * height, 0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb->data());
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) return Fail(ErrorName(err));
  return true;
}

void GlDevice::DeleteTexture(uint32_t texture) {
  Use();
  auto it = mImpl->mTextures.find(texture);
  if (it == mImpl->mTextures.end()) return;
  Impl& d = *mImpl;
  Flush();  // a pending run may still use it
  GLuint name = texture;
  glDeleteTextures(1, &name);
  d.mTextures.erase(it);
}

// [SECTION] Render targets

uint32_t GlDevice::CreateRenderTarget(int width, int height) {
  Use();
  const GlFunctions& gl = mImpl->gl;
  if (width <= 0 || height <= 0) {
    Fail("CreateRenderTarget: empty size");
    return 0;
  }
  Flush();
  TargetInfo t;
  t.mWidth = width;
  t.mHeight = height;
  glGenTextures(1, &t.mColor);
  glBindTexture(GL_TEXTURE_2D, t.mColor);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  gl.glGenRenderbuffers(1, &t.mDepth);
  gl.glBindRenderbuffer(GL_RENDERBUFFER, t.mDepth);
  gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  gl.glGenFramebuffers(1, &t.mFramebuffer);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, t.mFramebuffer);
  gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.mColor, 0);
  gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.mDepth);
  GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
  GLenum err = glGetError();
  if (status != GL_FRAMEBUFFER_COMPLETE || err != GL_NO_ERROR) {
    gl.glDeleteFramebuffers(1, &t.mFramebuffer);
    glDeleteTextures(1, &t.mColor);
    gl.glDeleteRenderbuffers(1, &t.mDepth);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    mImpl->mBoundTarget = 0;
    Fail(std::string("CreateRenderTarget: ") +
         (err != GL_NO_ERROR ? ErrorName(err) : "framebuffer incomplete"));
    return 0;
  }
  uint32_t id = t.mFramebuffer;
  mImpl->mTargets[id] = t;
  mImpl->mBoundTarget = id;
  mTargetW = width;
  mTargetH = height;
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDepthMask(GL_FALSE);
  return id;
}

void GlDevice::DeleteRenderTarget(uint32_t target) {
  Use();
  Impl& d = *mImpl;
  auto it = d.mTargets.find(target);
  if (it == d.mTargets.end()) return;
  Flush();
  d.gl.glDeleteFramebuffers(1, &it->second.mFramebuffer);
  glDeleteTextures(1, &it->second.mColor);
  d.gl.glDeleteRenderbuffers(1, &it->second.mDepth);
  if (d.mBoundTarget == target) {
    d.gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    d.mBoundTarget = 0;
    mTargetW = mTargetH = 0;
  }
  d.mTargets.erase(it);
}

bool GlDevice::BindRenderTarget(uint32_t target) {
  Use();
  Impl& d = *mImpl;
  auto it = d.mTargets.find(target);
  if (it == d.mTargets.end()) return Fail("BindRenderTarget: unknown target");
  if (d.mBoundTarget == target) return true;
  Flush();
  d.gl.glBindFramebuffer(GL_FRAMEBUFFER, it->second.mFramebuffer);
  glViewport(0, 0, it->second.mWidth, it->second.mHeight);
  d.mBoundTarget = target;
  mTargetW = it->second.mWidth;
  mTargetH = it->second.mHeight;
  return true;
}

void GlDevice::ClearRenderTarget(uint32_t argb, bool clearDepth) {
  Use();
  Flush();
  glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f,
               (argb & 0xFF) / 255.0f, (argb >> 24) / 255.0f);
  GLbitfield bits = GL_COLOR_BUFFER_BIT;
  if (clearDepth) {
    glDepthMask(GL_TRUE);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  glClear(bits);
  glDepthMask(GL_FALSE);
}

void GlDevice::SetScissor(const Rect* rect) {
  Use();
  Flush();  // the batch so far was meant for the old limit
  Impl& d = *mImpl;
  if (rect == nullptr) {
    glDisable(GL_SCISSOR_TEST);
    d.mScissorOn = false;
    return;
  }
  const int width = rect->mWidth > 0 ? rect->mWidth : 0;
  const int height = rect->mHeight > 0 ? rect->mHeight : 0;
  // GL counts rows from the bottom.
  glScissor(rect->mX, mTargetH - rect->mY - height, width, height);
  glEnable(GL_SCISSOR_TEST);
  d.mScissorOn = true;
}

namespace {

// Reads `rect` (top-left origin) of the bound read framebuffer, `height` px tall, into
// `out` as ARGB rows top to bottom. GL keeps the bottom row first: read, then turn the
// rows over.
void ReadRowsTopDown(const Rect& rect, int height, uint32_t* out) {
  glReadPixels(rect.mX, height - rect.mY - rect.mHeight, rect.mWidth, rect.mHeight, GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, out);
  for (int top = 0, bottom = rect.mHeight - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(out + static_cast<size_t>(top) * rect.mWidth,
                     out + static_cast<size_t>(top + 1) * rect.mWidth,
                     out + static_cast<size_t>(bottom) * rect.mWidth);
  }
}

}  // namespace

bool GlDevice::ReadRenderTarget(const Rect& rect, uint32_t* out) {
  Use();
  if (!mImpl->mBoundTarget) return Fail("ReadRenderTarget: no target");
  if (rect.mX < 0 || rect.mY < 0 || rect.mWidth <= 0 || rect.mHeight <= 0 ||
      rect.mX + rect.mWidth > mTargetW || rect.mY + rect.mHeight > mTargetH) {
    return Fail("ReadRenderTarget: rectangle outside the target");
  }
  Flush();
  ReadRowsTopDown(rect, mTargetH, out);
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) return Fail(ErrorName(err));
  return true;
}

bool GlDevice::WriteRenderTarget(const Rect& rect, const uint32_t* argb) {
  Use();
  Impl& d = *mImpl;
  auto it = d.mTargets.find(d.mBoundTarget);
  if (it == d.mTargets.end()) return Fail("WriteRenderTarget: no target");
  if (rect.mX < 0 || rect.mY < 0 || rect.mWidth <= 0 || rect.mHeight <= 0 ||
      rect.mX + rect.mWidth > mTargetW || rect.mY + rect.mHeight > mTargetH) {
    return Fail("WriteRenderTarget: rectangle outside the target");
  }
  Flush();
  std::vector<uint32_t> flipped(static_cast<size_t>(rect.mWidth) * rect.mHeight);
  for (int y = 0; y < rect.mHeight; ++y) {
    std::memcpy(&flipped[static_cast<size_t>(rect.mHeight - 1 - y) * rect.mWidth],
                argb + static_cast<size_t>(y) * rect.mWidth, rect.mWidth * 4);
  }
  glBindTexture(GL_TEXTURE_2D, it->second.mColor);
  glTexSubImage2D(GL_TEXTURE_2D, 0, rect.mX, mTargetH - rect.mY - rect.mHeight, rect.mWidth,
                  rect.mHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, flipped.data());
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) return Fail(ErrorName(err));
  return true;
}

// [SECTION] Drawing

void GlDevice::AppendBatch(GlPrimitive primitive, const GlVertex* v, int count) {
  std::vector<GlVertex>& out = mImpl->mBatch;
  switch (primitive) {
    case GlPrimitive::kTriangleList:
      out.insert(out.end(), v, v + (count / 3) * 3);
      break;
    case GlPrimitive::kTriangleStrip:
      for (int k = 0; k + 2 < count; ++k) {
        out.push_back(v[k]);
        out.push_back(v[k + 1]);
        out.push_back(v[k + 2]);
      }
      break;
    case GlPrimitive::kTriangleFan:
      for (int k = 1; k + 1 < count; ++k) {
        out.push_back(v[0]);
        out.push_back(v[k]);
        out.push_back(v[k + 1]);
      }
      break;
    case GlPrimitive::kLineStrip:
      for (int k = 0; k + 1 < count; ++k) {
        out.push_back(v[k]);
        out.push_back(v[k + 1]);
      }
      break;
  }
}

void GlDevice::Draw(const GlDrawState& state, GlPrimitive primitive, const GlVertex* vertices,
                    int count) {
  Impl& d = *mImpl;
  if (!vertices || count <= 0 || !d.mBoundTarget) return;
  bool lines = primitive == GlPrimitive::kLineStrip;
  if (d.mRuns.empty() || !(d.mRuns.back().mState == state) || d.mRuns.back().mLines != lines) {
    Impl::Run run;
    run.mState = state;
    run.mLines = lines;
    run.mFirst = d.mBatch.size();
    d.mRuns.push_back(run);
  }
  AppendBatch(primitive, vertices, count);
  d.mRuns.back().mCount = d.mBatch.size() - d.mRuns.back().mFirst;
}

bool GlDevice::Flush() {
  Use();
  Impl& d = *mImpl;
  if (d.mBatch.empty()) {
    d.mRuns.clear();
    return true;
  }
  const GlFunctions& gl = d.gl;
  gl.glBindVertexArray(d.mVao);
  gl.glBindBuffer(GL_ARRAY_BUFFER, d.mVbo);
  // One upload for the whole batch; orphaning keeps GL from waiting on the last one.
  gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.mBatch.size() * sizeof(GlVertex)),
                  d.mBatch.data(), GL_STREAM_DRAW);
  glEnable(GL_BLEND);
  // Our matrices follow the row-vector, integer-pixel-centre, depth 0..1 convention;
  // append the shift to GL's half-pixel centres and the depth remap to -1..1:
  // (x, y, z, w) -> (x + w/W, y - w/H, 2z - w, w).
  float fix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
  fix[12] = mTargetW > 0 ? 1.0f / mTargetW : 0;
  fix[13] = mTargetH > 0 ? -1.0f / mTargetH : 0;
  const GlDrawState* last = nullptr;
  for (const Impl::Run& run : d.mRuns) {
    if (run.mCount == 0) continue;
    const GlDrawState& s = run.mState;
    const int combine = static_cast<int>(s.mCombine);
    const bool programChanged = !last || last->mCombine != s.mCombine;
    if (programChanged) gl.glUseProgram(d.mPrograms[combine]);
    if (programChanged || std::memcmp(last->mMatrix, s.mMatrix, sizeof(s.mMatrix)) != 0) {
      float m[16];
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
          float sum = 0;
          for (int k = 0; k < 4; ++k) sum += s.mMatrix[r * 4 + k] * fix[k * 4 + c];
          m[r * 4 + c] = sum;
        }
      }
      // A row-major array read as column-major is the transpose: GL's column-vector
      // product then equals our row-vector product.
      gl.glUniformMatrix4fv(d.mMatrixLocs[combine], 1, GL_FALSE, m);
    }
    if (!last || last->mTexture1 != s.mTexture1 || last->mWrap1 != s.mWrap1) {
      gl.glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, s.mTexture1);
      gl.glBindSampler(1, d.mSamplers[s.mWrap1 ? 1 : 0]);
      gl.glActiveTexture(GL_TEXTURE0);
    }
    if (!last || last->mTexture0 != s.mTexture0 || last->mWrap0 != s.mWrap0) {
      glBindTexture(GL_TEXTURE_2D, s.mTexture0);
      gl.glBindSampler(0, d.mSamplers[s.mWrap0 ? 1 : 0]);
    }
    if (!last || last->mBlend != s.mBlend) {
      glBlendFunc(GL_SRC_ALPHA, s.mBlend == GlBlend::kAdditive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    }
    glDrawArrays(run.mLines ? GL_LINES : GL_TRIANGLES, static_cast<GLint>(run.mFirst),
                 static_cast<GLsizei>(run.mCount));
    ++mDrawCalls;
    last = &s;
  }
  d.mBatch.clear();
  d.mRuns.clear();
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) return Fail(ErrorName(err));
  return true;
}

void GlDevice::Finish() {
  Flush();
  glFinish();
}

// [SECTION] Window

bool GlDevice::PresentTarget(uint32_t target, const Rect& dest, int clientWidth,
                             int clientHeight, const Rect* changed) {
  Use();
  Impl& d = *mImpl;
  if (d.mOwnsWindow) return Fail("PresentTarget: off-screen device");
  auto it = d.mTargets.find(target);
  if (it == d.mTargets.end()) return Fail("PresentTarget: unknown target");
  Flush();
  const GlFunctions& gl = d.gl;
  const int targetW = it->second.mWidth, targetH = it->second.mHeight;
  const bool keeps = d.mPresentMode != PresentMode::kSwap;
  // The X drawable and its size as the server has it now (a round trip).
  void* display = nullptr;
  unsigned long drawable = 0;
  unsigned drawableW = 0, drawableH = 0;
  if (d.mPresentMode == PresentMode::kCopySubBuffer) {
    display = d.mGlxCurrentDisplay();
    drawable = d.mGlxCurrentDrawable();
    if (display != nullptr && drawable != 0) {
      constexpr int kGlxWidth = 0x801D, kGlxHeight = 0x801E;
      d.mGlxQueryDrawable(display, drawable, kGlxWidth, &drawableW);
      d.mGlxQueryDrawable(display, drawable, kGlxHeight, &drawableH);
    }
  }
  const Impl::Shown& shown = d.mShown;
  const bool sameDrawable = d.mPresentMode != PresentMode::kCopySubBuffer ||
                            (drawable != 0 && drawableW == shown.drawableW &&
                             drawableH == shown.drawableH);
  const bool partial = keeps && changed != nullptr && shown.valid && sameDrawable &&
                       shown.target == target && shown.dest == dest && shown.w == clientWidth &&
                       shown.h == clientHeight && targetW > 0 && targetH > 0;
  // The window region to redo (window px, top-left origin).
  Rect region(0, 0, clientWidth, clientHeight);
  if (partial) {
    // One target px of margin (bilinear filtering reads the neighbours), then every
    // window px whose sample can reach it, plus one.
    Rect grown = Rect(changed->mX - 1, changed->mY - 1, changed->mWidth + 2, changed->mHeight + 2)
                     .Intersection(Rect(0, 0, targetW, targetH));
    if (changed->mWidth <= 0 || changed->mHeight <= 0 || grown.mWidth <= 0 || grown.mHeight <= 0)
      return true;
    const double sx = static_cast<double>(dest.mWidth) / targetW;
    const double sy = static_cast<double>(dest.mHeight) / targetH;
    const int x0 = dest.mX + static_cast<int>(std::floor(grown.mX * sx)) - 1;
    const int y0 = dest.mY + static_cast<int>(std::floor(grown.mY * sy)) - 1;
    const int x1 = dest.mX + static_cast<int>(std::ceil((grown.mX + grown.mWidth) * sx)) + 1;
    const int y1 = dest.mY + static_cast<int>(std::ceil((grown.mY + grown.mHeight) * sy)) + 1;
    region = Rect(x0, y0, x1 - x0, y1 - y0).Intersection(dest).Intersection(region);
    if (region.mWidth <= 0 || region.mHeight <= 0) return true;
  }
  const int regionGlY = clientHeight - region.mY - region.mHeight;
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, it->second.mFramebuffer);
  glViewport(0, 0, clientWidth, clientHeight);
  if (partial) {
    // The blit keeps the whole picture's mapping; the scissor limits what it writes.
    glEnable(GL_SCISSOR_TEST);
    glScissor(region.mX, regionGlY, region.mWidth, region.mHeight);
  } else {
    if (d.mScissorOn) glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Both sides keep the bottom row first; only the destination y is turned over.
  int y0 = clientHeight - dest.mY - dest.mHeight;
  gl.glBlitFramebuffer(0, 0, targetW, targetH, dest.mX, y0, dest.mX + dest.mWidth,
                       y0 + dest.mHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  if (partial) glDisable(GL_SCISSOR_TEST);
  // A region copy only after a whole swap of this geometry: the window system learns
  // the drawable's size at a swap (region copies from a stale size fail), and a
  // software back buffer keeps its pixels over the swap.
  if (partial && d.mPresentMode == PresentMode::kCopySubBuffer) {
    glFlush();
    d.mGlxCopySubBuffer(display, drawable, region.mX, regionGlY, region.mWidth, region.mHeight);
  } else {
    SDL_GL_SwapWindow(d.mWindow);
  }
  // A region present leaves the drawable's size as the last whole present saw it.
  d.mShown = Impl::Shown{keeps, target, dest, clientWidth, clientHeight,
                   partial ? shown.drawableW : drawableW, partial ? shown.drawableH : drawableH};
  // Put the current target back for the next frame's drawing.
  uint32_t bound = d.mBoundTarget;
  d.mBoundTarget = 0;
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (bound) BindRenderTarget(bound);
  if (d.mScissorOn) glEnable(GL_SCISSOR_TEST);
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) {
    d.mShown.valid = false;
    return Fail(std::string("PresentTarget: ") + ErrorName(err));
  }
  return true;
}

bool GlDevice::ReadWindow(const Rect& rect, int clientWidth, int clientHeight, uint32_t* out) {
  Use();
  Impl& d = *mImpl;
  if (d.mOwnsWindow) return Fail("ReadWindow: off-screen device");
  if (rect.mX < 0 || rect.mY < 0 || rect.mWidth <= 0 || rect.mHeight <= 0 ||
      rect.mX + rect.mWidth > clientWidth || rect.mY + rect.mHeight > clientHeight) {
    return Fail("ReadWindow: rectangle outside the window");
  }
  Flush();
  const GlFunctions& gl = d.gl;
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  ReadRowsTopDown(rect, clientHeight, out);
  uint32_t bound = d.mBoundTarget;
  d.mBoundTarget = 0;
  if (bound) BindRenderTarget(bound);
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) return Fail(std::string("ReadWindow: ") + ErrorName(err));
  return true;
}

}  // namespace Kivo
