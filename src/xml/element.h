// The XML element tree and its compact text form.
//
// The export needs one exact serialised form (" />" for an empty element,
// its own attribute escapes, names written unchanged even where they are not
// XML names), so the tree and the writer are this small pair of our own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnik::xml {

struct Attribute {
  std::string name;
  std::string value;
  bool operator==(const Attribute&) const = default;
};

// An element with attributes in order and element children only.
struct Element {
  std::string name;
  std::vector<Attribute> attributes;
  std::vector<Element> children;
  bool operator==(const Element&) const = default;
};

inline constexpr std::string_view kXmlHeader = "<?xml version='1.0' ?>";

// Appends `value` as it stands between the double quotes of an attribute:
// the five markup characters as references, a line feed and printable
// characters unchanged, every other code point as "&#N;".
void appendEscapedAttribute(std::string& out, std::string_view value);

// Writes elements tag by tag in the compact form: no blanks or line breaks
// between elements, " />" closing an element without children. Names are
// written unchanged; each name must stay alive until its element is closed.
class XmlWriter {
 public:
  explicit XmlWriter(std::string& out) : out_(out) {}

  // Starts an element; its attributes follow, then its children.
  void open(std::string_view name);
  void attribute(std::string_view name, std::string_view value);
  // Ends the element opened last.
  void close();

 private:
  std::string& out_;
  std::vector<std::string_view> open_;  // names of the open elements, innermost last
  bool inStartTag_ = false;             // the last element opened has no child yet
};

// Appends the compact text of `e`.
void appendElement(std::string& out, const Element& e);

std::string renderElement(const Element& e);

// The whole document: the header directly followed by the root element,
// nothing after it.
std::string renderXmlDocument(const Element& root);

}  // namespace tarnik::xml
