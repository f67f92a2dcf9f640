#include "xml/element.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <utility>

#include "support/unicode.h"

namespace tarnik::xml {

namespace {

// The ASCII characters written as they are: the printable ones except the
// markup characters, and the line feed.
constexpr auto kPlainAscii = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[c] = true;
  for (unsigned char c : std::string_view("<>&\"'")) plain[c] = false;
  plain['\n'] = true;
  return plain;
}();

bool isPlainAscii(unsigned char c) { return kPlainAscii[c]; }

// The `n` bytes at `s`, for kWidth <= n <= 2 * kWidth, as two overlapping
// moves of a fixed width.
template <std::size_t kWidth>
void copyOverlapping(char* p, const char* s, std::size_t n) {
  std::memcpy(p, s, kWidth);
  std::memcpy(p + n - kWidth, s + n - kWidth, kWidth);
}

// Copies a name to `p` and returns the end of the copy. Names are a few
// bytes long, and a library call for each would cost more than the copy.
char* copyName(char* p, std::string_view name) {
  const char* s = name.data();
  const std::size_t n = name.size();
  if (n >= 4 && n <= 8) {
    copyOverlapping<4>(p, s, n);
  } else if (n > 8 && n <= 16) {
    copyOverlapping<8>(p, s, n);
  } else if (n > 16 && n <= 32) {
    copyOverlapping<16>(p, s, n);
  } else if (n > 32) {
    std::memcpy(p, s, n);
  } else if (n > 0) {  // one to three bytes
    p[0] = s[0];
    p[n / 2] = s[n / 2];
    p[n - 1] = s[n - 1];
  }
  return p + n;
}

// "&#N;" for a code point.
void putCharReference(StringBuffer& out, std::uint32_t c) {
  char* p = out.room(16);
  *p++ = '&';
  *p++ = '#';
  p = std::to_chars(p, p + 10, c).ptr;
  *p++ = ';';
  out.advance(p);
}

// An ASCII character that is not plain: a markup character by its entity
// or reference, any other (a control character) by its code.
void putAsciiReference(StringBuffer& out, unsigned char c) {
  switch (c) {
    case '<': return out.put("&lt;");
    case '>': return out.put("&gt;");
    case '&': return out.put("&amp;");
    case '"': return out.put("&quot;");
    case '\'': return out.put("&#39;");
    default: return putCharReference(out, c);
  }
}

void putEscapedCodePoints(StringBuffer& out, std::string_view value) {
  std::string utf8;
  for (char32_t c : support::decodeUtf8(value).chars) {
    if (c < 0x80 && isPlainAscii(static_cast<unsigned char>(c))) {
      out.put(static_cast<char>(c));
    } else if (c < 0x80) {
      putAsciiReference(out, static_cast<unsigned char>(c));
    } else if (support::isPrintable(c)) {
      utf8.clear();
      support::appendUtf8(utf8, c);
      out.put(utf8);
    } else {
      putCharReference(out, static_cast<std::uint32_t>(c));
    }
  }
}

void putEscapedAttribute(StringBuffer& out, std::string_view value) {
  // Nearly every value is ASCII (names, numbers, most comments): copy plain
  // characters straight into the room made for the rest of the value, and
  // decode only text beyond ASCII.
  const std::size_t n = value.size();
  std::size_t i = 0;
  while (i < n) {
    char* p = out.room(n - i);
    while (i < n && isPlainAscii(static_cast<unsigned char>(value[i]))) *p++ = value[i++];
    out.advance(p);
    if (i == n) return;
    const auto c = static_cast<unsigned char>(value[i]);
    if (c >= 0x80) return putEscapedCodePoints(out, value.substr(i));
    putAsciiReference(out, c);
    ++i;
  }
}

}  // namespace

void StringBuffer::grow(std::size_t n) {
  // Capacity reserved ahead is taken up a step at a time (making room fills
  // it, and a generous reservation should cost no more than what is
  // written); beyond it the capacity doubles, or a list of strings gets a
  // new one, which is taken up in the same steps.
  constexpr std::size_t kStep = std::size_t{1} << 20;
  // Large enough that the allocator maps each block on its own and gives
  // it back to the system once released.
  constexpr std::size_t kBlock = std::size_t{64} << 20;
  auto used = static_cast<std::size_t>(cur_ - out_->data());
  if (used + n > out_->capacity()) {
    if (blocks_ != nullptr) {
      cutBack();
      out_ = &blocks_->emplace_back();
      out_->reserve(std::max(n, kBlock));
      used = 0;
    } else {
      out_->reserve(std::max(2 * out_->capacity(), used + n));
    }
  }
  const std::size_t size = std::max({std::min(out_->capacity(), used + n + kStep), used + n, std::size_t{256}});
  out_->resize(size);
  cur_ = out_->data() + used;
  end_ = out_->data() + size;
}

void appendEscapedAttribute(std::string& out, std::string_view value) {
  StringBuffer buffer(out);
  putEscapedAttribute(buffer, value);
}

void XmlWriter::open(std::string_view name) {
  char* p = out_.room(name.size() + 2);
  if (inStartTag_) *p++ = '>';
  *p++ = '<';
  out_.advance(copyName(p, name));
  open_.push_back(name);
  inStartTag_ = true;
}

void XmlWriter::attribute(std::string_view name, std::string_view value) {
  char* p = out_.room(name.size() + 3);
  *p++ = ' ';
  p = copyName(p, name);
  *p++ = '=';
  *p++ = '"';
  out_.advance(p);
  putEscapedAttribute(out_, value);
  out_.put('"');
}

void XmlWriter::numberAttribute(std::string_view name, std::int64_t value) {
  // A sign and nineteen digits at most.
  char* p = out_.room(name.size() + 24);
  *p++ = ' ';
  p = copyName(p, name);
  *p++ = '=';
  *p++ = '"';
  p = std::to_chars(p, p + 20, value).ptr;
  *p++ = '"';
  out_.advance(p);
}

void XmlWriter::children(std::string_view text) {
  if (text.empty()) return;
  if (inStartTag_) out_.put('>');
  inStartTag_ = false;
  out_.put(text);
}

void XmlWriter::close() {
  const std::string_view name = open_.back();
  open_.pop_back();
  if (inStartTag_) {
    inStartTag_ = false;
    return out_.put(" />");
  }
  char* p = out_.room(name.size() + 3);
  *p++ = '<';
  *p++ = '/';
  p = copyName(p, name);
  *p++ = '>';
  out_.advance(p);
}

void appendElement(std::string& out, const Element& root) {
  // An explicit stack instead of recursion: trees of long operator chains
  // are as deep as the chain is long.
  XmlWriter w(out);
  std::vector<std::pair<const Element*, std::size_t>> pending;  // element, next child
  auto start = [&](const Element& e) {
    w.open(e.name);
    for (const Attribute& a : e.attributes) w.attribute(a.name, a.value);
    pending.emplace_back(&e, 0);
  };
  start(root);
  while (!pending.empty()) {
    auto& [e, next] = pending.back();
    if (next < e->children.size()) {
      start(e->children[next++]);  // may grow `pending`: `e` and `next` are not used after it
    } else {
      w.close();
      pending.pop_back();
    }
  }
}

std::string renderElement(const Element& e) {
  std::string out;
  appendElement(out, e);
  return out;
}

std::string renderXmlDocument(const Element& root) {
  std::string out(kXmlHeader);
  appendElement(out, root);
  return out;
}

}  // namespace tarnik::xml
