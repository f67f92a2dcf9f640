#include "xml/element.h"

#include <cstdint>
#include <utility>

#include "support/unicode.h"

namespace tarnik::xml {

namespace {

void appendReference(std::string& out, std::uint32_t code) {
  out += "&#";
  out += std::to_string(code);
  out += ';';
}

// The markup characters and the ASCII characters that are not printable;
// nullptr for a character written unchanged.
const char* asciiReplacement(unsigned char c) {
  switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return nullptr;
  }
}

bool isAsciiReference(unsigned char c) { return (c < 0x20 && c != '\n') || c == 0x7F; }

void appendEscapedCodePoints(std::string& out, std::string_view value) {
  for (char32_t c : support::decodeUtf8(value).chars) {
    if (c < 0x80) {
      const auto b = static_cast<unsigned char>(c);
      if (const char* r = asciiReplacement(b)) {
        out += r;
      } else if (isAsciiReference(b)) {
        appendReference(out, b);
      } else {
        out += static_cast<char>(b);
      }
    } else if (support::isPrintable(c)) {
      support::appendUtf8(out, c);
    } else {
      appendReference(out, c);
    }
  }
}

}  // namespace

void appendEscapedAttribute(std::string& out, std::string_view value) {
  // Nearly every value is ASCII (names, numbers, most comments): copy runs
  // of plain characters at once and decode only text beyond ASCII.
  std::size_t run = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c >= 0x80) {
      out.append(value.data() + run, i - run);
      appendEscapedCodePoints(out, value.substr(i));
      return;
    }
    const char* r = asciiReplacement(c);
    if (r == nullptr && !isAsciiReference(c)) continue;
    out.append(value.data() + run, i - run);
    if (r != nullptr) {
      out += r;
    } else {
      appendReference(out, c);
    }
    run = i + 1;
  }
  out.append(value.data() + run, value.size() - run);
}

void appendElement(std::string& out, const Element& root) {
  // An explicit stack instead of recursion: trees of long operator chains
  // are as deep as the chain is long.
  std::vector<std::pair<const Element*, std::size_t>> open;
  auto start = [&](const Element& e) {
    out += '<';
    out += e.name;
    for (const Attribute& a : e.attributes) {
      out += ' ';
      out += a.name;
      out += "=\"";
      appendEscapedAttribute(out, a.value);
      out += '"';
    }
    if (e.children.empty()) {
      out += " />";
    } else {
      out += '>';
      open.emplace_back(&e, 0);
    }
  };
  start(root);
  while (!open.empty()) {
    auto& [e, next] = open.back();
    if (next < e->children.size()) {
      const Element& child = e->children[next++];
      start(child);  // may grow `open`; `e` and `next` are not used after it
    } else {
      out += "</";
      out += e->name;
      out += '>';
      open.pop_back();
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
