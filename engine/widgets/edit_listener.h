// EditListener: receives the events of an EditWidget. Main thread only. Every operation
// does nothing by default; AllowChar allows every character.
#pragma once

#include <string>

namespace Kivo {

class EditListener {
 public:
  virtual ~EditListener() = default;
  // Enter was pressed in the box; `text` is its whole content.
  virtual void OnEditEnter(int id, const std::string& text) {
    (void)id;
    (void)text;
  }
  // Escape was pressed in the box.
  virtual void OnEditEscape(int id) { (void)id; }
  // The user changed the text (typing, deleting, cutting, pasting); not called by
  // SetText.
  virtual void OnEditChanged(int id, const std::string& text) {
    (void)id;
    (void)text;
  }
  // Whether `c` (a printable character) may enter the text, typed or pasted.
  virtual bool AllowChar(int id, char c) {
    (void)id;
    (void)c;
    return true;
  }
};

}  // namespace Kivo
