#include "lexer/unicode_symbols.h"

#include <algorithm>
#include <vector>

namespace tarnik::lexer {

namespace {

struct Row {
  char32_t symbol = 0;
  PrimToken tokenClass = PrimToken::L_EOF;
  std::string_view ascii;
};

constexpr int countSymbols() {
  int n = 0;
#define X(name, cp, ascii) n += (cp) != 0 ? 1 : 0;
#include "lexer/tokens.def"
#undef X
  return n;
}
static_assert(countSymbols() == 20, "tokens.def must give a code point to exactly 20 classes");

// The classes of the registry that have a code point, by code point.
constexpr std::array<Row, 20> kRows = [] {
  std::array<Row, 20> rows{};
  std::size_t n = 0;
#define X(name, cp, ascii) \
  if ((cp) != 0) rows[n++] = Row{(cp), PrimToken::name, ascii};
#include "lexer/tokens.def"
#undef X
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.symbol < b.symbol; });
  return rows;
}();

struct Utf8 {
  char bytes[4] = {};
  std::size_t len = 0;
};

constexpr Utf8 toUtf8(char32_t c) {
  Utf8 u;
  if (c < 0x800) {
    u.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    u.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    u.len = 2;
  } else {
    u.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    u.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    u.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    u.len = 3;
  }
  return u;
}

constexpr std::array<Utf8, 20> kUtf8 = [] {
  std::array<Utf8, 20> a{};
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = toUtf8(kRows[i].symbol);
  return a;
}();

constexpr std::array<UnicodeSymbol, 20> makeSymbols() {
  std::array<UnicodeSymbol, 20> a{};
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = UnicodeSymbol{kRows[i].symbol, kRows[i].tokenClass, kRows[i].ascii,
                         std::string_view(kUtf8[i].bytes, kUtf8[i].len)};
  }
  return a;
}

// Index into unicodeSymbols by class, -1 for classes without a symbol.
constexpr std::array<signed char, kPrimTokenCount> kByClass = [] {
  std::array<signed char, kPrimTokenCount> a{};
  a.fill(-1);
  for (std::size_t i = 0; i < kRows.size(); ++i) a[primTokenIndex(kRows[i].tokenClass)] = static_cast<signed char>(i);
  return a;
}();

// Whether text written after a token can change how it scans: not for
// layout, nor for tokens that end at a fixed delimiter or close a special
// assertion.
bool extendable(PrimToken c) {
  switch (c) {
    case PrimToken::T_WhiteSpace:
    case PrimToken::L_Newline:
    case PrimToken::L_String:
    case PrimToken::L_BComment:
    case PrimToken::L_Pragma:
    case PrimToken::L_LComment:
    case PrimToken::T_closeSpecialBrack:
    case PrimToken::T_closeAssertBrack:
      return false;
    default:
      return true;
  }
}

// The longest fixed spellings ("[FD=", "[TP=") have four characters, so a
// token that could grow across a boundary starts at most three tokens
// before it.
constexpr std::size_t kContext = 3;

// Whether `right`, written directly after the tokens `before` (the run of
// extendable tokens just before it, as written), would change how they
// scan: a keyword running into a name ("not" "b"), "<" and "-1" becoming
// "<-" and "1", "-" and "->" becoming a comment, "[" "TP" and "==" becoming
// "[TP=" and "=".
bool runsTogether(const std::vector<std::string_view>& before, std::string_view right) {
  std::string joined;
  for (std::string_view t : before) joined += t;
  joined += right;
  LexResult r = lexPlain(std::move(joined));
  const auto* list = std::get_if<TokenList>(&r);
  if (list == nullptr || list->tokens.size() != before.size() + 1) return true;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (list->tokens[i].tokenString != before[i]) return true;
  }
  return false;
}

template <typename Write>
std::string writeTokens(const TokenList& list, Write write) {
  std::string out;
  std::size_t size = 0;
  for (const Token& t : list.tokens) size += t.tokenString.size();
  for (const SkippedText& s : list.skipped) size += s.text.size();
  out.reserve(size + size / 16);
  std::size_t sk = 0;
  for (std::size_t i = 0; i < list.tokens.size(); ++i) {
    bool gap = false;
    for (; sk < list.skipped.size() && list.skipped[sk].beforeToken <= i; ++sk) {
      out += list.skipped[sk].text;
      gap = true;
    }
    write(out, i, gap);
  }
  for (; sk < list.skipped.size(); ++sk) out += list.skipped[sk].text;
  return out;
}

}  // namespace

extern const std::array<UnicodeSymbol, 20> unicodeSymbols = makeSymbols();

std::optional<PrimToken> lookupToken(char32_t c) {
  auto it = std::lower_bound(unicodeSymbols.begin(), unicodeSymbols.end(), c,
                             [](const UnicodeSymbol& s, char32_t x) { return s.symbol < x; });
  if (it == unicodeSymbols.end() || it->symbol != c) return std::nullopt;
  return it->tokenClass;
}

const UnicodeSymbol* lookupDefaultSymbol(PrimToken c) {
  int i = kByClass[primTokenIndex(c)];
  return i < 0 ? nullptr : &unicodeSymbols[static_cast<std::size_t>(i)];
}

std::string_view unicodeTokenString(const Token& t) {
  const UnicodeSymbol* s = lookupDefaultSymbol(t.tokenClass);
  return s != nullptr ? s->utf8 : t.tokenString.view();
}

std::string_view asciiTokenString(const Token& t) {
  const UnicodeSymbol* s = lookupDefaultSymbol(t.tokenClass);
  return s != nullptr ? s->ascii : t.tokenString.view();
}

std::string unicodeText(const TokenList& list) {
  return writeTokens(list, [&](std::string& out, std::size_t i, bool) { out += unicodeTokenString(list.tokens[i]); });
}

std::string asciiText(const TokenList& list) {
  std::vector<std::string_view> recent;  // trailing extendable tokens as written
  bool prevChanged = false;
  return writeTokens(list, [&](std::string& out, std::size_t i, bool gap) {
    const Token& t = list.tokens[i];
    std::string_view text = asciiTokenString(t);
    bool changed = text != t.tokenString;
    if (gap) recent.clear();
    if (!recent.empty() && (changed || prevChanged) && runsTogether(recent, text)) {
      out += ' ';
      recent.clear();
    }
    out += text;
    if (!extendable(t.tokenClass)) {
      recent.clear();
    } else {
      if (recent.size() == kContext) recent.erase(recent.begin());
      recent.push_back(text);
    }
    prevChanged = changed;
  });
}

}  // namespace tarnik::lexer
