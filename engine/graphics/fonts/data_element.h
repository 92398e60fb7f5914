// Values of the font descriptor language: one token (SingleDataElement) or a
// parenthesised list of values (ListDataElement). Quoted tokens keep their quote
// characters until a command uses them. Elements own their children.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Kivo {

class DataElement {
 public:
  virtual ~DataElement() = default;
  virtual bool IsList() const = 0;
  // A deep copy, owned by the caller.
  virtual std::unique_ptr<DataElement> Clone() const = 0;
};

class SingleDataElement : public DataElement {
 public:
  explicit SingleDataElement(std::string text = {}) : mString(std::move(text)) {}
  bool IsList() const override { return false; }
  std::unique_ptr<DataElement> Clone() const override {
    return std::make_unique<SingleDataElement>(mString);
  }
  // A literal starts with a digit, '-', '+' or a quote; anything else names a define.
  bool IsLiteral() const;

  std::string mString;
};

class ListDataElement : public DataElement {
 public:
  bool IsList() const override { return true; }
  std::unique_ptr<DataElement> Clone() const override;

  std::vector<std::unique_ptr<DataElement>> mElements;
};

}  // namespace Kivo
