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

// Appends the compact text of `e`: no blanks or line breaks between elements,
// " />" closing an element without children.
void appendElement(std::string& out, const Element& e);

std::string renderElement(const Element& e);

// The whole document: the header directly followed by the root element,
// nothing after it.
std::string renderXmlDocument(const Element& root);

}  // namespace tarnik::xml
