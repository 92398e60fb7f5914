/*
 * Draws textured sprites into whatever framebuffer is bound, using its own shader program, vertex
 * array and textures in the GlDevice's context rather than GlDevice's batching and draw state.
 * Load must run first: it loads the GL entry points, builds the program and vertex layout, and
 * uploads one linear-filtered, edge-clamped texture per image. DrawFrame then builds two triangles
 * per sprite in target pixels, uploads them all in one buffer, issues one draw per run of
 * consecutive sprites sharing an image, and waits with glFinish. Each method makes the device's
 * context current first, and the destructor frees only the handles that Load created.
 */
#include "engine/platform/gl/gl_reference_sprites.h"

#include "engine/platform/gl/gl_device.h"
#include "engine/platform/gl/gl_functions.h"

namespace Kivo {

namespace {
// Maps target pixels (top-left origin, y down) to clip space, with x 0..uSize.x going to -1..1 and
// y 0..uSize.y going to 1..-1. Example: with uSize 640 x 480, the point (320, 120) maps to (0,
// 0.5).
const char* kVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
uniform vec2 uSize;
out vec2 vUv;
void main() {
  gl_Position = vec4(aPos.x / uSize.x * 2.0 - 1.0, 1.0 - aPos.y / uSize.y * 2.0, 0.0, 1.0);
  vUv = aUv;
}
)";
// Outputs the texel unchanged, with no vertex colour; DrawFrame's blend state applies its alpha.
const char* kFs = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = texture(uTex, vUv); }
)";
}  // namespace

// mTextures, mWidths and mHeights are indexed by image number. mVertices is refilled every frame
// with 4 floats per vertex (x, y, u, v).
struct GlReferenceSprites::Impl {
  GlFunctions gl;
  GLuint mProgram = 0, mVao = 0, mVbo = 0;
  GLint mSizeLoc = -1;
  std::vector<GLuint> mTextures;
  std::vector<int> mWidths, mHeights;
  std::vector<float> mVertices;
};

// Creates no GL objects here, so a destructor that runs without Load skips every zero handle.
GlReferenceSprites::GlReferenceSprites(GlDevice& device)
    : mDevice(device), mImpl(std::make_unique<Impl>()) {}

GlReferenceSprites::~GlReferenceSprites() {
  // Made current before deleting, because the names belong to this device's context.
  mDevice.MakeCurrent();
  Impl& d = *mImpl;
  if (!d.mTextures.empty()) glDeleteTextures(static_cast<GLsizei>(d.mTextures.size()), d.mTextures.data());
  if (d.mVbo) d.gl.glDeleteBuffers(1, &d.mVbo);
  if (d.mVao) d.gl.glDeleteVertexArrays(1, &d.mVao);
  if (d.mProgram) d.gl.glDeleteProgram(d.mProgram);
}

bool GlReferenceSprites::Load(const std::vector<const uint32_t*>& images,
                              const std::vector<int>& widths, const std::vector<int>& heights,
                              std::string* error) {
  mDevice.MakeCurrent();
  Impl& d = *mImpl;
  std::string missing;
  if (!d.gl.Load(&missing)) {
    *error = "missing " + missing;
    return false;
  }
  const GlFunctions& gl = d.gl;
  // Shader compile status is not queried; a compile error surfaces as the link failure checked
  // below.
  GLuint vs = gl.glCreateShader(GL_VERTEX_SHADER), fs = gl.glCreateShader(GL_FRAGMENT_SHADER);
  gl.glShaderSource(vs, 1, &kVs, nullptr);
  gl.glShaderSource(fs, 1, &kFs, nullptr);
  gl.glCompileShader(vs);
  gl.glCompileShader(fs);
  d.mProgram = gl.glCreateProgram();
  gl.glAttachShader(d.mProgram, vs);
  gl.glAttachShader(d.mProgram, fs);
  gl.glLinkProgram(d.mProgram);
  gl.glDeleteShader(vs);
  gl.glDeleteShader(fs);
  GLint linked = 0;
  gl.glGetProgramiv(d.mProgram, GL_LINK_STATUS, &linked);
  // On failure mProgram is still set and the destructor deletes it; no textures exist yet.
  if (!linked) {
    *error = "shader link failed";
    return false;
  }
  d.mSizeLoc = gl.glGetUniformLocation(d.mProgram, "uSize");
  gl.glGenVertexArrays(1, &d.mVao);
  gl.glBindVertexArray(d.mVao);
  gl.glGenBuffers(1, &d.mVbo);
  gl.glBindBuffer(GL_ARRAY_BUFFER, d.mVbo);
  // Stride of 16 bytes (4 floats): position at offset 0, uv at offset 8, matching the layout
  // locations in kVs. The bound mVbo is recorded in mVao for each attribute.
  gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
  gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
  gl.glEnableVertexAttribArray(0);
  gl.glEnableVertexAttribArray(1);
  // images, widths and heights are read together by index, so widths and heights need at least
  // images.size() entries. GL_BGRA with GL_UNSIGNED_INT_8_8_8_8_REV reads each uint32 ARGB word
  // without conversion.
  for (size_t i = 0; i < images.size(); ++i) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, widths[i], heights[i], 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, images[i]);
    d.mTextures.push_back(tex);
  }
  d.mWidths = widths;
  d.mHeights = heights;
  // Checks only the GL error flag after all the uploads; on failure it returns false without
  // setting *error.
  return glGetError() == GL_NO_ERROR;
}

void GlReferenceSprites::DrawFrame(const std::vector<Sprite>& sprites, int targetW, int targetH) {
  mDevice.MakeCurrent();
  Impl& d = *mImpl;
  const GlFunctions& gl = d.gl;
  d.mVertices.clear();
  for (const Sprite& s : sprites) {
    float x0 = s.mX, y0 = s.mY;
    // A width or height of 0 or less means the image's own size. Example: a sprite at (10, 20)
    // with a 32 x 16 image covers x 10..42 and y 20..36.
    float x1 = x0 + (s.mWidth > 0 ? s.mWidth : d.mWidths[s.mImage]);
    float y1 = y0 + (s.mHeight > 0 ? s.mHeight : d.mHeights[s.mImage]);
    const float u = s.mMaxU, v = s.mMaxV;
    // Two triangles, (x0,y0)(x1,y0)(x0,y1) and (x1,y0)(x1,y1)(x0,y1); uv runs from (0,0) to
    // (mMaxU,mMaxV). That is 6 vertices of 4 floats, so 24 floats per sprite.
    const float quad[24] = {x0, y0, 0, 0, x1, y0, u, 0, x0, y1, 0, v,
                            x1, y0, u, 0, x1, y1, u, v, x0, y1, 0, v};
    d.mVertices.insert(d.mVertices.end(), quad, quad + 24);
  }
  gl.glUseProgram(d.mProgram);
  gl.glUniform2f(d.mSizeLoc, static_cast<float>(targetW), static_cast<float>(targetH));
  gl.glBindVertexArray(d.mVao);
  gl.glBindBuffer(GL_ARRAY_BUFFER, d.mVbo);
  gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.mVertices.size() * sizeof(float)),
                  d.mVertices.data(), GL_STREAM_DRAW);
  // Unbinds any sampler object from unit 0 so the texture's own linear/clamp parameters apply.
  gl.glBindSampler(0, 0);
  gl.glActiveTexture(GL_TEXTURE0);
  // This blend and depth state stays set after the method returns.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  // One draw per run of sprites sharing a texture.
  size_t start = 0;
  // Only neighbouring sprites merge, and sprite order stays draw order. Example: images [0,0,1,0]
  // give three draws: offset 0 with count 12, offset 12 with count 6, and offset 18 with count 6.
  while (start < sprites.size()) {
    size_t end = start + 1;
    while (end < sprites.size() && sprites[end].mImage == sprites[start].mImage) ++end;
    glBindTexture(GL_TEXTURE_2D, d.mTextures[sprites[start].mImage]);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(start * 6), static_cast<GLsizei>((end - start) * 6));
    start = end;
  }
  // Blocks until GL has finished this frame's commands before returning.
  glFinish();
}

}  // namespace Kivo
