// An Image that records the operations Graphics hands it, as readable lines.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "engine/graphics/image.h"

namespace Kivo::test {

// Formats a rectangle as "(x,y,w,h)".
inline std::string Str(const Rect& r) {
  std::ostringstream s;
  s << "(" << r.mX << "," << r.mY << "," << r.mWidth << "," << r.mHeight << ")";
  return s.str();
}

// Each override appends a line to mCalls instead of drawing, so tests can compare the calls in
// order against expected strings. The source image, colour and draw mode are left out of the
// lines.
class RecordingImage : public Image {
 public:
  // Sets only the inherited size fields; no pixel storage is kept.
  RecordingImage(int w, int h) {
    mWidth = w;
    mHeight = h;
  }
  void FillRect(const Rect& r, const Color&, int) override { Log("FillRect " + Str(r)); }
  void DrawRect(const Rect& r, const Color&, int) override { Log("DrawRect " + Str(r)); }
  void ClearRect(const Rect& r) override { Log("ClearRect " + Str(r)); }
  void Blt(Image*, int x, int y, const Rect& src, const Color&, int) override {
    std::ostringstream s;
    s << "Blt " << x << "," << y << " " << Str(src);
    Log(s.str());
  }
  void BltMirror(Image*, int x, int y, const Rect& src, const Color&, int) override {
    std::ostringstream s;
    s << "BltMirror " << x << "," << y << " " << Str(src);
    Log(s.str());
  }
  void BltF(Image*, float x, float y, const Rect& src, const Rect&, const Color&, int) override {
    std::ostringstream s;
    s << "BltF " << x << "," << y << " " << Str(src);
    Log(s.str());
  }
  void BltRotated(Image*, float x, float y, const Rect& src, const Rect&, const Color&, int,
                  double angle, float cx, float cy) override {
    std::ostringstream s;
    s << "BltRotated " << x << "," << y << " " << Str(src) << " " << angle << " " << cx << ","
      << cy;
    Log(s.str());
  }
  void StretchBlt(Image*, const Rect& dest, const Rect& src, const Rect& clip, const Color&, int,
                  bool fast) override {
    // " fast" is appended only when fast is set, so the two stretch kinds give different lines.
    Log("StretchBlt " + Str(dest) + " " + Str(src) + " " + Str(clip) + (fast ? " fast" : ""));
  }
  void StretchBltMirror(Image*, const Rect& dest, const Rect& src, const Rect&, const Color&, int,
                        bool) override {
    Log("StretchBltMirror " + Str(dest) + " " + Str(src));
  }
  void BltMatrix(Image*, float x, float y, const Matrix3&, const Rect&, const Color&, int,
                 const Rect& src, bool) override {
    std::ostringstream s;
    s << "BltMatrix " << x << "," << y << " " << Str(src);
    Log(s.str());
  }
  void DrawStrip3D(Image*, const Vertex3D* v, int n, const Rect&, const Color&, int, float,
                   float, bool, bool wrap) override {
    std::ostringstream s;
    s << "Strip3D " << n << (wrap ? " wrap" : "");
    // Lists every vertex as [x,y u,v].
    for (int i = 0; i < n; ++i) s << " [" << v[i].mX << "," << v[i].mY << " " << v[i].mU << "," << v[i].mV << "]";
    Log(s.str());
  }

  // Lines are kept in the order the calls arrive.
  void Log(const std::string& line) { mCalls.push_back(line); }
  std::vector<std::string> mCalls;
};

}  // namespace Kivo::test
