// kivo-tool gl selftest: runs the display's capability tester on an off-screen OpenGL
// context and prints its verdict with the GL strings.
// kivo-tool gl render SCENE.json OUT.png: draws a small described scene through the real
// renderer (off-screen) and writes the frame as PNG.
//
// Scene file (JSON):
//   { "width": 320, "height": 240, "background": [r, g, b],
//     "images": { "name": { "file": "picture.png" }
//                       | { "checker": [width, height, cell, [r,g,b,a], [r,g,b,a]] } },
//     "draw": [ { "op": "fill",   "rect": [x, y, w, h], "color": [r,g,b,a], "mode": "additive" },
//               { "op": "line",   "from": [x, y], "to": [x, y], "color": [...] },
//               { "op": "blt",    "image": "name", "x": 10, "y": 20 },
//               { "op": "stretch","image": "name", "dest": [x, y, w, h] },
//               { "op": "rotate", "image": "name", "x": 0, "y": 0, "angle": 0.5 },
//               { "op": "quad",   "image": "name", "corners": [[x,y,z] x 4] } ] }
// Quads use the game's scene transforms (perspective for width x height, near 1, far 10,
// eye at (0, 0, -1)); corners are top-left, top-right, bottom-right, bottom-left in
// screen px with a depth. "color" defaults to opaque white, "mode" to normal.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/app/display/d3d_interface.h"
#include "engine/app/display/d3d_tester.h"
#include "engine/graphics/memory_image.h"
#include "engine/platform/gl/gl_device.h"
#include "engine/resources/imagelib/image_lib.h"
#include "tools/tool.h"

namespace Kivo::tool {
namespace {

using nlohmann::json;

// Both gl subcommands use this. It prints the reason and returns null when no off-screen context
// can be made.
std::unique_ptr<GlDevice> OpenDevice() {
  std::string error;
  std::unique_ptr<GlDevice> device = GlDevice::CreateOffscreen(&error);
  if (!device) fprintf(stderr, "kivo-tool gl: no OpenGL context: %s\n", error.c_str());
  return device;
}

// The optional single argument is the directory handed to RunTests, defaulting to the current
// directory. The exit code is 0 whenever 3D is supported, even when it is not recommended.
int RunGlSelftest(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("gl selftest");
    return 0;
  }
  std::string listDir = ".";
  if (args.size() > 1) {
    PrintUsage("gl selftest");
    return 2;
  }
  if (args.size() == 1) listDir = args[0];
  std::unique_ptr<GlDevice> device = OpenDevice();
  if (!device) return 1;
  const GlInfo& info = device->GetInfo();
  printf("vendor: %s\nrenderer: %s\nversion: %s\nmax texture size: %d\n", info.mVendor.c_str(),
         info.mRenderer.c_str(), info.mVersion.c_str(), info.mMaxTextureSize);
  D3DTester tester;
  tester.RunTests(*device, listDir);
  // The verdict checks "recommended" first, so "supported, not recommended" only shows when
  // recommendation fails but support holds.
  printf("failure reason: %s\nwarning: %s\nverdict: %s\n", tester.GetFailureReason().c_str(),
         tester.GetWarning().c_str(),
         tester.Is3DRecommended() ? "recommended"
         : tester.Is3DSupported() ? "supported, not recommended"
                                  : "not supported");
  return tester.Is3DSupported() ? 0 : 1;
}

// D3DInterface needs a host: its runtime errors go to stderr, and this object owns the recursive
// mutex returned as the display lock.
class ToolHost : public D3DHost {
 public:
  void RecordRuntimeError(const std::string& text) override {
    fprintf(stderr, "renderer: %s\n", text.c_str());
  }
  std::recursive_mutex& GetDisplayLock() override { return mLock; }
  std::recursive_mutex mLock;
};

// Scene values are checked before use: a wrong type or a number out of range gives a
// message and exit status 1, never an exception or an undefined conversion.
constexpr double kMaxCoordinate = 1.0e6;  // px; far beyond any target

// A number within +-kMaxCoordinate, truncated to int.
bool ReadInt(const json& value, int* out) {
  // The range test is written negated, so a NaN also fails. The cast truncates toward zero, so 2.9
  // becomes 2 and -2.9 becomes -2.
  if (!value.is_number()) return false;
  double v = value.get<double>();
  if (!(v >= -kMaxCoordinate && v <= kMaxCoordinate)) return false;
  *out = static_cast<int>(v);
  return true;
}

// obj[key] as a float within +-kMaxCoordinate, or fallback when absent.
bool ReadFloat(const json& obj, const char* key, float fallback, float* out) {
  // An absent key yields the fallback and succeeds. A present key that is not a number, or is out
  // of range, fails.
  if (!obj.contains(key)) {
    *out = fallback;
    return true;
  }
  const json& value = obj[key];
  if (!value.is_number()) return false;
  double v = value.get<double>();
  if (!(v >= -kMaxCoordinate && v <= kMaxCoordinate)) return false;
  *out = static_cast<float>(v);
  return true;
}

// Reads [r, g, b] or [r, g, b, a] (each clamped to 0..255); false when malformed.
bool ReadColor(const json& value, Color* out) {
  // Components must be JSON integers; a float such as 1.5 fails. Values are clamped, so 300
  // becomes 255 and -5 becomes 0. With three entries, alpha stays 255.
  if (!value.is_array() || value.size() < 3 || value.size() > 4) return false;
  int c[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < value.size(); ++i) {
    if (!value[i].is_number_integer() || !ReadInt(value[i], &c[i])) return false;
    c[i] = std::clamp(c[i], 0, 255);
  }
  *out = Color(c[0], c[1], c[2], c[3]);
  return true;
}

// The array must have exactly count entries, and out must have room for that many.
bool ReadInts(const json& value, size_t count, int* out) {
  if (!value.is_array() || value.size() != count) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!ReadInt(value[i], &out[i])) return false;
  }
  return true;
}

// A string "file" takes precedence over "checker". On failure *error names the image and null is
// returned.
std::unique_ptr<MemoryImage> MakeSceneImage(const std::string& name, const json& desc,
                                            std::string* error) {
  auto image = std::make_unique<MemoryImage>();
  if (desc.is_object() && desc.contains("file") && desc["file"].is_string()) {
    std::unique_ptr<ImageLib::Image> loaded(
        ImageLib::LoadImageFile(desc["file"].get<std::string>(), false));
    if (!loaded) {
      *error = "image '" + name + "': " + ImageLib::LastError();
      return nullptr;
    }
    image->SetBits(loaded->mBits.get(), loaded->mWidth, loaded->mHeight);
    return image;
  }
  // Without an object holding "checker", c is a null JSON value, which fails the is_array test
  // below.
  const json c = desc.is_object() && desc.contains("checker") ? desc["checker"] : json();
  Color a, b;
  int w = 0, h = 0, cell = 1;
  if (!c.is_array() || c.size() != 5 || !ReadInt(c[0], &w) || !ReadInt(c[1], &h) ||
      !ReadInt(c[2], &cell) || !ReadColor(c[3], &a) || !ReadColor(c[4], &b)) {
    *error = "image '" + name + "': needs \"file\" or \"checker\": [w, h, cell, colour, colour]";
    return nullptr;
  }
  // A cell of at least 1 keeps the x / cell and y / cell divisions below from dividing by zero.
  cell = std::max(1, cell);
  if (w < 1 || h < 1 || w > 4096 || h > 4096) {
    *error = "image '" + name + "': size must be 1..4096 px";
    return nullptr;
  }
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    // A pixel gets colour b when the sum of its cell indices is odd. With cell 8, pixel (9, 3) is
    // in cells 1 and 0, sum 1, so it is b.
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = ((x / cell + y / cell) % 2 ? b : a).ToInt();
  }
  image->SetBits(px.data(), w, h);
  return image;
}

// Runs as a sequence of stages, each guarded by status. After the first failure nothing more is
// drawn, and the images, the interface and the render target are still released at the end.
int RunGlRender(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("gl render");
    return 0;
  }
  if (args.size() != 2) {
    PrintUsage("gl render");
    return 2;
  }
  std::ifstream in(args[0]);
  if (!in) {
    fprintf(stderr, "%s: cannot open\n", args[0].c_str());
    return 1;
  }
  // Exceptions are off and comments are allowed. Malformed JSON yields a discarded value instead
  // of throwing.
  json scene = json::parse(in, nullptr, false, true);
  if (scene.is_discarded() || !scene.is_object()) {
    fprintf(stderr, "%s: not a JSON object\n", args[0].c_str());
    return 1;
  }
  int width = 320, height = 240;
  // The defaults of 320x240 hold unless the keys are present. Present values must read as numbers,
  // and the final size must be within 1..4096.
  if ((scene.contains("width") && !ReadInt(scene["width"], &width)) ||
      (scene.contains("height") && !ReadInt(scene["height"], &height)) || width < 1 ||
      height < 1 || width > 4096 || height > 4096) {
    fprintf(stderr, "%s: width and height must be 1..4096\n", args[0].c_str());
    return 1;
  }
  std::unique_ptr<GlDevice> device = OpenDevice();
  if (!device) return 1;
  uint32_t target = device->CreateRenderTarget(width, height);
  ToolHost host;
  D3DInterface d3d(host);
  // The message joins the device error and the interface error, since either step may have failed.
  if (!target || !d3d.Init(device.get(), target, width, height)) {
    fprintf(stderr, "kivo-tool gl render: %s%s\n", device->GetLastError().c_str(),
            d3d.GetErrorText().c_str());
    return 1;
  }
  std::map<std::string, std::unique_ptr<MemoryImage>> images;
  int status = 0;
  // fail records an error without returning, so the cleanup at the end still runs.
  auto fail = [&](const std::string& message) {
    fprintf(stderr, "%s: %s\n", args[0].c_str(), message.c_str());
    status = 1;
  };
  // Both shape checks run, so a scene can report two messages before any image is built.
  if (scene.contains("images") && !scene["images"].is_object()) {
    fail("\"images\" must be an object of name: description");
  }
  if (scene.contains("draw") && !scene["draw"].is_array()) {
    fail("\"draw\" must be an array of operations");
  }
  if (status == 0 && scene.contains("images")) {
    // Image building stops at the first bad description. Images made before it stay in the map and
    // are released at the end.
    for (auto& [name, desc] : scene["images"].items()) {
      std::string error;
      std::unique_ptr<MemoryImage> image = MakeSceneImage(name, desc, &error);
      if (!image) {
        fail(error);
        break;
      }
      images[name] = std::move(image);
    }
  }
  Color background(0, 0, 0);
  if (status == 0 && scene.contains("background") && !ReadColor(scene["background"], &background)) {
    fail("\"background\" must be [r, g, b]");
  }
  // The background fill covers the whole target before any draw operation.
  if (status == 0) d3d.FillRect(Rect(0, 0, width, height), background, DRAW_MODE_NORMAL);

  // The game's scene transforms for this size.
  Matrix4 world, projection, view;
  // x and y are scaled to 2/width and 2/height. Taking the translation in row 3, z maps to z*10/9
  // - 10/9 and w takes z (m[2][3] = 1, m[3][3] = 0). A depth of 1 therefore maps to 0/1 = 0, and a
  // depth of 10 maps to 10/10 = 1.
  projection.m[0][0] = 2.0f / width;
  projection.m[1][1] = 2.0f / height;
  projection.m[2][2] = 10.0f / 9.0f;
  projection.m[3][2] = -10.0f / 9.0f;
  projection.m[2][3] = 1;
  projection.m[3][3] = 0;
  // The view adds 1 to each depth through the translation row.
  view.m[3][2] = 1;

  const json draws = scene.contains("draw") ? scene["draw"] : json::array();
  // status stays in the loop condition as well as the breaks, so no operation runs after a
  // failure.
  for (size_t i = 0; status == 0 && draws.is_array() && i < draws.size(); ++i) {
    const json& d = draws[i];
    std::string where = "draw[" + std::to_string(i) + "]: ";
    if (!d.is_object()) {
      fail(where + "must be an object");
      break;
    }
    // A missing or non-string "op" becomes an empty string. That reaches the final error branch.
    std::string op = d.contains("op") && d["op"].is_string() ? d["op"].get<std::string>() : "";
    Color color = Color::White;
    if (d.contains("color") && !ReadColor(d["color"], &color)) {
      fail(where + "bad \"color\"");
      break;
    }
    // The type is checked before get<std::string>, which would throw on a non-string. Any string
    // other than "additive", such as "multiply", silently gives normal mode.
    if (d.contains("mode") && !d["mode"].is_string()) {
      fail(where + "\"mode\" must be \"normal\" or \"additive\"");
      break;
    }
    int mode = d.contains("mode") && d["mode"].get<std::string>() == "additive"
                   ? DRAW_MODE_ADDITIVE
                   : DRAW_MODE_NORMAL;
    // x, y and angle are validated for every operation, even those that ignore them.
    float x = 0, y = 0, angle = 0;
    if (!ReadFloat(d, "x", 0, &x) || !ReadFloat(d, "y", 0, &y) ||
        !ReadFloat(d, "angle", 0, &angle)) {
      fail(where + "\"x\", \"y\" and \"angle\" must be numbers");
      break;
    }
    MemoryImage* image = nullptr;
    if (d.contains("image")) {
      // A non-string name is looked up as the empty string.
      auto it = images.find(d["image"].is_string() ? d["image"].get<std::string>() : "");
      if (it == images.end()) {
        fail(where + "unknown image");
        break;
      }
      image = it->second.get();
    }
    // r is shared by the operations: "line" puts "from" in r[0..1] and "to" in r[2..3].
    int r[4];
    // When an operation's own arguments are missing or malformed, its branch is skipped. It then
    // ends in the "unknown op or missing arguments" error.
    if (op == "fill" && d.contains("rect") && ReadInts(d["rect"], 4, r)) {
      d3d.FillRect(Rect(r[0], r[1], r[2], r[3]), color, mode);
    } else if (op == "line" && d.contains("from") && d.contains("to") && ReadInts(d["from"], 2, r) &&
               ReadInts(d["to"], 2, r + 2)) {
      d3d.DrawLine(static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
                   static_cast<float>(r[3]), color, mode);
    } else if (op == "blt" && image) {
      d3d.Blt(image, x, y, Rect(0, 0, image->mWidth, image->mHeight), color, mode);
    } else if (op == "stretch" && image && d.contains("dest") && ReadInts(d["dest"], 4, r)) {
      // The whole image is stretched into "dest", clipped to the full target.
      d3d.StretchBlt(image, Rect(r[0], r[1], r[2], r[3]), Rect(0, 0, image->mWidth, image->mHeight),
                     Rect(0, 0, width, height), color, mode);
    } else if (op == "rotate" && image) {
      // The rotation pivot is the image centre; a 64x32 image turns about (32, 16).
      d3d.BltRotated(image, x, y, Rect(0, 0, image->mWidth, image->mHeight),
                     Rect(0, 0, width, height), color, mode, angle, image->mWidth / 2.0f,
                     image->mHeight / 2.0f);
    } else if (op == "quad" && image && d.contains("corners") && d["corners"].is_array() &&
               d["corners"].size() == 4) {
      float c[4][3] = {};
      bool ok = true;
      for (int k = 0; k < 4 && ok; ++k) {
        const json& p = d["corners"][k];
        ok = p.is_array() && p.size() == 3;
        for (int j = 0; ok && j < 3; ++j) {
          // Each coordinate must be a number no larger than kMaxCoordinate in magnitude, or the
          // whole quad is rejected.
          ok = p[j].is_number() && std::fabs(p[j].get<double>()) <= kMaxCoordinate;
          if (ok) c[k][j] = p[j].get<float>();
        }
      }
      if (!ok) {
        fail(where + "\"corners\" must be four [x, y, z]");
        break;
      }
      auto v = [&](int k, float u, float vv) {
        Vertex3D out;
        out.mX = c[k][0];
        // The y coordinate is negated before the scene transforms are applied.
        out.mY = -c[k][1];
        out.mZ = c[k][2];
        out.mU = u;
        out.mV = vv;
        return out;
      };
      // The texture coordinates put the image's top edge on the top corners. The vertex order
      // bottom-left, top-left, bottom-right, top-right lets consecutive triples cover the quad as
      // two triangles.
      Vertex3D strip[4] = {v(3, 0, 1), v(0, 0, 0), v(2, 1, 1), v(1, 1, 0)};
      // The perspective is set only around this one draw and reset right after, so later 2D
      // operations draw untransformed.
      d3d.SetPerspective(world, projection, view);
      d3d.DrawTrianglesPerspective(image, strip, 2, color, mode, 0, 0);
      d3d.ResetPerspective();
    } else {
      fail(where + "unknown \"op\" or missing arguments");
    }
  }
  if (status == 0) {
    // The scene is ended before the render target is read back.
    d3d.EndScene();
    auto frame = ImageLib::Image::Create(width, height);
    if (!frame || !device->ReadRenderTarget(Rect(0, 0, width, height), frame->mBits.get())) {
      fail("cannot read the frame back");
    } else {
      // Every pixel's alpha is forced to 255, so the PNG is fully opaque whatever the readback
      // returns. At the 4096x4096 limit, the count of 16,777,216 still fits in int.
      for (int i = 0; i < width * height; ++i) frame->mBits[i] |= 0xFF000000u;
      if (!ImageLib::WritePNGImage(args[1], *frame)) {
        fail(ImageLib::LastError());
      } else {
        printf("%s: %d x %d px\n", args[1].c_str(), width, height);
      }
    }
  }
  // Scene images are released through the interface before Cleanup, and the render target is
  // deleted last.
  for (auto& [name, image] : images) d3d.ReleaseImage(image.get());
  d3d.Cleanup();
  device->DeleteRenderTarget(target);
  return status;
}

ToolCommand gGlSelftest{"gl selftest", "[CARD_LIST_DIR]",
                        "Run the display capability tests on an off-screen OpenGL context and "
                        "print the verdict with the GL vendor, renderer and version. Exit 1 "
                        "when acceleration is not supported.",
                        &RunGlSelftest};
ToolCommand gGlRender{"gl render", "SCENE.json OUT.png",
                      "Draw a described scene (images, fills, lines, blits, perspective quads) "
                      "through the OpenGL renderer and write the frame as PNG.",
                      &RunGlRender};

}  // namespace
}  // namespace Kivo::tool
