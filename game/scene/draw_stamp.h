// DrawStamp: a 64-bit fingerprint (FNV-1a) of the state a screen draws from. A screen
// adds, after its update, every value its Draw reads (quads, colours, texts, frames,
// image pointers); when the stamp equals the one of the last drawn frame the picture
// would be the same, and the screen need not be redrawn. Two different states give the
// same stamp only by a 64-bit hash collision. Plain value; any thread that owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

class DrawStamp {
 public:
  // Adds `size` bytes at `data`.
  void AddBytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
      mValue ^= bytes[i];
      mValue *= 1099511628211ull;
    }
  }
  // Adds the bytes of a plain value (numbers, pointers, plain structs without padding).
  template <class T>
  void Add(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>, "DrawStamp::Add takes plain values only");
    AddBytes(&value, sizeof(value));
  }
  // Adds the length and the characters, so that ("ab","c") and ("a","bc") differ.
  void Add(const std::string& text) {
    Add(text.size());
    AddBytes(text.data(), text.size());
  }
  uint64_t Value() const { return mValue; }

 private:
  uint64_t mValue = 14695981039346656037ull;
};

// The stamp of the last frame a widget asked to draw. Changed(stamp) is true, and keeps
// the stamp, when it differs from the kept one (always on the first call).
class DrawStampMemory {
 public:
  bool Changed(uint64_t stamp) {
    if (mHeld && stamp == mStamp) return false;
    mHeld = true;
    mStamp = stamp;
    return true;
  }
  // The next Changed is true whatever the stamp.
  void Forget() { mHeld = false; }

 private:
  uint64_t mStamp = 0;
  bool mHeld = false;
};
