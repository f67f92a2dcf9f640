// The XML element tree and its compact text form.
//
// The export needs one exact serialised form (" />" for an empty element,
// its own attribute escapes, names written unchanged even where they are not
// XML names), so the tree and the writer are this small pair of our own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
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

// Appending to a string through a cursor. The string is grown ahead in large
// steps and holds unwritten bytes past the cursor until the buffer is
// destroyed, which cuts it back to the text written.
//
// Given a list of strings instead, it writes at the end of the last one
// and, where that one's capacity runs out, goes on in a new string added to
// the list: no text is copied to make room, so that no text stands in
// memory twice while it grows. The strings, in order, hold the text.
class StringBuffer {
 public:
  explicit StringBuffer(std::string& out) : out_(&out), cur_(out.data() + out.size()), end_(cur_) {}
  explicit StringBuffer(std::deque<std::string>& blocks)
      : out_(&blocks.back()), blocks_(&blocks), cur_(out_->data() + out_->size()), end_(cur_) {}
  ~StringBuffer() { cutBack(); }
  StringBuffer(const StringBuffer&) = delete;
  StringBuffer& operator=(const StringBuffer&) = delete;

  // At least `n` writable bytes at the cursor; what is written there counts
  // once the cursor is moved past it with advance().
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - cur_) < n) grow(n);
    return cur_;
  }
  void advance(char* to) { cur_ = to; }

  void put(char c) {
    char* p = room(1);
    *p = c;
    cur_ = p + 1;
  }
  void put(std::string_view s) {
    char* p = room(s.size());
    cur_ = std::copy(s.begin(), s.end(), p);
  }

 private:
  void grow(std::size_t n);
  void cutBack() { out_->resize(static_cast<std::size_t>(cur_ - out_->data())); }

  std::string* out_;  // the string written to
  std::deque<std::string>* blocks_ = nullptr;
  char* cur_;  // the end of the text written
  char* end_;  // the end of the room made
};

// Writes elements tag by tag in the compact form: no blanks or line breaks
// between elements, " />" closing an element without children. Names are
// written unchanged; each name must stay alive until its element is closed.
// The text is complete in `out` once the writer is destroyed.
class XmlWriter {
 public:
  explicit XmlWriter(std::string& out) : out_(out) {}
  // Writing to a list of strings (StringBuffer).
  explicit XmlWriter(std::deque<std::string>& blocks) : out_(blocks) {}

  // Starts an element; its attributes follow, then its children.
  void open(std::string_view name);
  void attribute(std::string_view name, std::string_view value);
  // An attribute whose value is an integer, written in decimal.
  void numberAttribute(std::string_view name, std::int64_t value);
  // Ends the element opened last.
  void close();
  // Appends `text`, which must be complete elements written by another
  // writer, as children of the element opened last.
  void children(std::string_view text);

 private:
  StringBuffer out_;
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
