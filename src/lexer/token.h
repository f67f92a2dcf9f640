// The token model: what every later stage sees of the source text.
#pragma once

#include <cstdint>
#include <compare>
#include <cstring>
#include <iosfwd>
#include <limits>
#include <memory>
#include <utility>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tarnik::lexer {

enum class PrimToken : std::uint8_t {
#define X(name, cp, ascii) name,
#include "lexer/tokens.def"
#undef X
};

inline constexpr int kPrimTokenCount = 109;

// The class name exactly as written in record notation ("T_openParen").
std::string_view primTokenName(PrimToken c);
inline constexpr int primTokenIndex(PrimToken c) { return static_cast<int>(c); }

struct TokenId {
  std::int32_t unTokenId = 0;
  auto operator<=>(const TokenId&) const = default;
};
inline TokenId mkTokenId(std::int32_t i) { return TokenId{i}; }

// A source position: character offset from 0, line and column from 1.
struct AlexPosn {
  std::int32_t alexPos = 0;
  std::int32_t alexLine = 0;
  std::int32_t alexCol = 0;
  auto operator<=>(const AlexPosn&) const = default;
};
inline constexpr AlexPosn alexStartPos{0, 1, 1};
AlexPosn alexMove(AlexPosn p, char32_t c);

// A token's text: a view of UTF-8 text owned elsewhere, read as a
// std::string_view. It keeps its address in two 32-bit words, so that a
// token is 36 bytes and not 40: a token list has about one token per three
// bytes of source. Texts are shorter than 4 GiB (the lexer takes less than
// 2 GiB of source).
class TokenText {
 public:
  constexpr TokenText() = default;
  TokenText(std::string_view s) : size_(static_cast<std::uint32_t>(s.size())) {  // NOLINT: implicit by design
    if (s.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("token text too long");
    const char* p = s.data();
    std::memcpy(address_, &p, sizeof p);
  }
  TokenText(const char* s) : TokenText(std::string_view(s)) {}         // NOLINT: implicit by design
  TokenText(const std::string& s) : TokenText(std::string_view(s)) {}  // NOLINT: implicit by design

  const char* data() const noexcept {
    const char* p;
    std::memcpy(&p, address_, sizeof p);
    return p;
  }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::string_view view() const noexcept { return {data(), size_}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT: implicit by design
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size_; }
  int compare(std::string_view o) const noexcept { return view().compare(o); }

  friend bool operator==(const TokenText& a, const TokenText& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const TokenText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const TokenText& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const TokenText& a, const TokenText& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::ostream& operator<<(std::ostream& os, const TokenText& t);

 private:
  static_assert(sizeof(const char*) == 2 * sizeof(std::uint32_t));
  std::uint32_t address_[2] = {0, 0};
  std::uint32_t size_ = 0;
};

// One token. `tokenString` views UTF-8 text owned by the token list that
// produced it (see TokenList); tokens built by hand may view literals.
struct Token {
  TokenId tokenId;
  AlexPosn tokenStart;
  std::int32_t tokenLen = 0;
  PrimToken tokenClass = PrimToken::L_EOF;
  TokenText tokenString;

  bool isSentinel() const { return tokenId.unTokenId == -1; }

  std::strong_ordering operator<=>(const Token& o) const {
    if (auto c = tokenId <=> o.tokenId; c != 0) return c;
    if (auto c = tokenStart <=> o.tokenStart; c != 0) return c;
    if (auto c = tokenLen <=> o.tokenLen; c != 0) return c;
    if (auto c = tokenClass <=> o.tokenClass; c != 0) return c;
    return tokenString <=> o.tokenString;
  }
  bool operator==(const Token& o) const { return (*this <=> o) == 0; }
};
static_assert(sizeof(Token) == 36);

// Stands for "no token": id -1, position 0 0 0, length 0, empty text.
// The allocator of token lists: std::allocator's, but a slot made without
// a value is left as it is. The lexer gives a long list its length before
// it scans the tokens straight into their slots on several threads, and
// giving every slot a value first, on one thread, would take longer than
// the scan. Whoever sizes a list so writes every slot before it is read.
template <class T>
struct TokenSlots : std::allocator<T> {
  TokenSlots() = default;
  template <class U>
  TokenSlots(const TokenSlots<U>&) noexcept {}  // NOLINT: converting, as std::allocator's

  template <class U>
  void construct(U*) noexcept {
    static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const TokenSlots&, const TokenSlots&) noexcept { return true; }
};
using TokenVector = std::vector<Token, TokenSlots<Token>>;

inline constexpr Token tokenSentinel{TokenId{-1}, AlexPosn{0, 0, 0}, 0, PrimToken::L_EOF, {}};

struct LexError {
  AlexPosn lexEPos;
  std::string lexEMsg;
  auto operator<=>(const LexError&) const = default;
};

// LexError raised at the lexing stage's boundary.
struct LexException : std::exception {
  LexError err;
  explicit LexException(LexError e) : err(std::move(e)) {}
  const char* what() const noexcept override { return err.lexEMsg.c_str(); }
};

// The class and text of a token, with the fatal error
// "CSPLexer illegal access tokenSentinel" for the sentinel.
PrimToken checkedTokenClass(const Token& t);
std::string_view checkedTokenString(const Token& t);

std::string showToken(const Token& t);          // 'text'
std::string showPosn(const AlexPosn& p);        // line:col
std::string pprintAlexPosn(const AlexPosn& p);  // Line: l Col: c

}  // namespace tarnik::lexer
