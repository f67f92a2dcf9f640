#include "xml/element.h"

#include <array>
#include <cstdint>
#include <utility>

#include "support/unicode.h"

namespace tarnik::xml {

namespace {

// The ASCII characters written as they are: the printable ones except the
// markup characters, and the line feed.
constexpr auto kPlainAscii = [] {
  std::array<bool, 128> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[c] = true;
  for (unsigned char c : std::string_view("<>&\"'")) plain[c] = false;
  plain['\n'] = true;
  return plain;
}();

bool isPlainAscii(char32_t c) { return c < 0x80 && kPlainAscii[c]; }

// An ASCII character that is not plain: a markup character by its entity
// or reference, any other (a control character) by its code.
void appendAsciiReference(std::string& out, unsigned char c) {
  switch (c) {
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '&': out += "&amp;"; return;
    case '"': out += "&quot;"; return;
    case '\'': out += "&#39;"; return;
    default:
      out += "&#";
      out += std::to_string(c);
      out += ';';
  }
}

void appendEscapedCodePoints(std::string& out, std::string_view value) {
  for (char32_t c : support::decodeUtf8(value).chars) {
    if (isPlainAscii(c)) {
      out += static_cast<char>(c);
    } else if (c < 0x80) {
      appendAsciiReference(out, static_cast<unsigned char>(c));
    } else if (support::isPrintable(c)) {
      support::appendUtf8(out, c);
    } else {
      out += "&#";
      out += std::to_string(static_cast<std::uint32_t>(c));
      out += ';';
    }
  }
}

}  // namespace

void appendEscapedAttribute(std::string& out, std::string_view value) {
  // Nearly every value is ASCII (names, numbers, most comments): copy runs
  // of plain characters at once and decode only text beyond ASCII.
  const std::size_t n = value.size();
  std::size_t i = 0;
  while (true) {
    const std::size_t run = i;
    while (i < n && isPlainAscii(static_cast<unsigned char>(value[i]))) ++i;
    out.append(value.data() + run, i - run);
    if (i == n) return;
    const auto c = static_cast<unsigned char>(value[i]);
    if (c >= 0x80) {
      appendEscapedCodePoints(out, value.substr(i));
      return;
    }
    appendAsciiReference(out, c);
    ++i;
  }
}

void XmlWriter::open(std::string_view name) {
  if (inStartTag_) out_ += '>';
  out_ += '<';
  out_ += name;
  open_.push_back(name);
  inStartTag_ = true;
}

void XmlWriter::attribute(std::string_view name, std::string_view value) {
  out_ += ' ';
  out_.append(name).append("=\"");
  appendEscapedAttribute(out_, value);
  out_ += '"';
}

void XmlWriter::close() {
  if (inStartTag_) {
    out_ += " />";
    inStartTag_ = false;
  } else {
    out_ += "</";
    out_ += open_.back();
    out_ += '>';
  }
  open_.pop_back();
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
