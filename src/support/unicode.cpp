#include "support/unicode.h"

#include <utf8proc.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>

#include "support/big_stack.h"

namespace tarnik::support {

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string encodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) appendUtf8(out, c);
  return out;
}

char32_t nextCodePoint(std::string_view s, std::size_t& at) {
  utf8proc_int32_t cp = 0;
  utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + at),
                                        static_cast<utf8proc_ssize_t>(s.size() - at), &cp);
  if (n <= 0) {
    cp = static_cast<unsigned char>(s[at]);
    n = 1;
  }
  at += static_cast<std::size_t>(n);
  return static_cast<char32_t>(cp);
}

namespace {

// Decodes one well-formed sequence at `i`, or reports the length of the
// maximal invalid subpart there (a sequence whose lead and continuation
// bytes are right so far, cut short by a wrong or missing byte); `cut`
// when it is the end of the bytes that cuts it short.
struct Step {
  char32_t c;
  std::size_t len;
  bool ok;
  bool cut = false;
};

inline Step decodeOne(const unsigned char* s, std::size_t n, std::size_t i) {
  unsigned char b = s[i];
  int len;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t c;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    c = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    c = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {kReplacementChar, 1, false};
  }
  std::size_t j = 1;
  for (; j < static_cast<std::size_t>(len); ++j) {
    if (i + j >= n) return {kReplacementChar, j, false, true};
    unsigned char t = s[i + j];
    if (t < lo || t > hi) return {kReplacementChar, j, false};
    lo = 0x80;
    hi = 0xBF;
    c = (c << 6) | (t & 0x3F);
  }
  return {c, j, true};
}

}  // namespace

DecodedText decodeUtf8(std::string_view bytes) {
  DecodedText r;
  r.chars.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      r.chars.push_back(s[i++]);
      continue;
    }
    Step st = decodeOne(s, n, i);
    r.valid = r.valid && st.ok;
    r.chars.push_back(st.c);
    i += st.len;
  }
  return r;
}

std::optional<std::size_t> wholeUtf8Prefix(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    // Source text is mostly ASCII: pass eight such bytes at a time.
    if (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, s + i, 8);
      if ((w & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    Step st = decodeOne(s, n, i);
    if (st.cut) return i;
    if (!st.ok) return std::nullopt;
    i += st.len;
  }
  return n;
}

namespace {

bool isValidUtf8Here(std::string_view bytes) { return wholeUtf8Prefix(bytes) == bytes.size(); }

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  // A long text is looked at in parts on several threads. A part begins
  // at a byte that is no continuation byte, so every sequence of a valid
  // text lies within one part, and a sequence cut short at a part's end is
  // as invalid as the whole text is.
  std::atomic<bool> valid{true};
  Parts(bytes.size(), std::size_t{1} << 20, [bytes](std::size_t at) {
    return (static_cast<unsigned char>(bytes[at]) & 0xC0) != 0x80;
  }).run([&](std::size_t, std::size_t from, std::size_t to) {
    if (!isValidUtf8Here(bytes.substr(from, to - from))) valid = false;
  });
  return valid;
}

bool isPrintable(char32_t c) {
  if (c > 0x10FFFF) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
    case UTF8PROC_CATEGORY_ZS:
      return true;
    default:
      return false;
  }
}

}  // namespace tarnik::support
