// The scanner of CSPM source text. re2c generates the automaton from the
// rules below. It runs over the UTF-8 bytes of the text (every rule matches
// whole characters); lengths and positions count characters, found by
// counting the bytes that begin a character. Scanning the bytes in place
// needs no decoded copy of the text, which would take four bytes per
// character.
//
// Start conditions:
//   Normal       ordinary text (start code 0)
//   ModelCheck   after "|=", expecting "LTL:" or "CTL:" (start code 1)
//   Assert       inside ":[ ... ]", the words of special assertions (start code 2)
//   Formula      after "LTL:"/"CTL:", expecting the formula string (start code 3)

#include "lexer/scanner.h"

#include "lexer/parts.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "support/big_stack.h"
#include "support/prefault.h"
#include "support/text_file.h"
#include "support/unicode.h"

namespace tarnik::lexer {

/*!conditions:re2c*/

namespace {

// The character a lexical error names: a character literal for printable
// characters, otherwise its code.
std::string describeChar(char32_t c) {
  if (!support::isPrintable(c)) return "charcode " + std::to_string(static_cast<std::uint32_t>(c));
  std::string s = "'";
  if (c == U'\'') {
    s += "\\'";
  } else if (c == U'\\') {
    s += "\\\\";
  } else if (c < 0x7F) {
    s += static_cast<char>(c);
  } else {
    s += '\\';
    s += std::to_string(static_cast<std::uint32_t>(c));
  }
  s += '\'';
  return s;
}

using Byte = unsigned char;

// The character that begins at `p` in valid UTF-8.
char32_t charAt(const unsigned char* p) {
  if (p[0] < 0x80) return p[0];
  if (p[0] < 0xE0) return static_cast<char32_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
  if (p[0] < 0xF0) return static_cast<char32_t>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
  return static_cast<char32_t>(((p[0] & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F));
}

using Tokens = ScanOptions::Tokens;

template <Tokens kTokens>
class Scanner {
 public:
  Scanner(std::string_view text, ScanOutput& out, ScanOptions options)
      : buf_(reinterpret_cast<const Byte*>(text.data())),
        lim_(buf_ + text.size()),
        cur_(buf_),
        out_(out),
        pos_(options.firstChar),
        line_(options.firstLine),
        lineStart_(options.firstChar),
        count_(options.firstId),
        slot_(options.slots),
        stops_(options.stops) {
    nextStop_ = stops_.empty() ? kNoStop : stops_.front();
  }
  // The slots backed ahead and left unused are given back.
  ~Scanner() {
    ahead_.wait();
    TokenVector& tokens = out_.tokens;
    if (aheadEnd_ > tokens.size())
      support::releasePages(tokens.data() + tokens.size(), (aheadEnd_ - tokens.size()) * sizeof(Token));
  }
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  std::optional<LexError> run();

  ScanEnd end() const {
    return ScanEnd{cond_ == yycNormal, static_cast<std::size_t>(cur_ - buf_), pos_, line_, lineStart_, count_};
  }

 private:
  static constexpr std::size_t kNoStop = std::numeric_limits<std::size_t>::max();

  // Called after a newline in the ordinary condition once the scan has come
  // as far as the next stop: whether it is at that stop. Stops passed inside
  // a token are dropped.
  bool atStop() {
    const auto at = static_cast<std::size_t>(cur_ - buf_);
    while (!stops_.empty() && stops_.front() < at) stops_ = stops_.subspan(1);
    nextStop_ = stops_.empty() ? kNoStop : stops_.front();
    return nextStop_ == at;
  }

  AlexPosn posn() const { return AlexPosn{pos_, line_, pos_ - lineStart_ + 1}; }

  // Moves the position over the characters in [from, to); returns their number.
  std::int32_t advance(const Byte* from, const Byte* to) {
    std::int32_t chars = 0;
    for (const Byte* p = from; p != to; ++p) {
      if ((*p & 0xC0) == 0x80) continue;  // continuation byte
      ++chars;
      if (*p == '\n') {
        ++line_;
        lineStart_ = pos_ + chars;
      }
    }
    pos_ += chars;
    return chars;
  }

  std::string_view text(const Byte* from, const Byte* to) const {
    return {reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from)};
  }

  void push(PrimToken cls, AlexPosn start, std::int32_t len, const Byte* from, const Byte* to) {
    if constexpr (kTokens == Tokens::List) {
      if (out_.tokens.size() == backed_) makeRoom(from);
      out_.tokens.push_back(Token{TokenId{count_}, start, len, cls, text(from, to)});
    } else if constexpr (kTokens == Tokens::Slots) {
      *slot_++ = Token{TokenId{count_}, start, len, cls, text(from, to)};
    }
    ++count_;
  }

  // A token of any text.
  void emit(PrimToken cls, const Byte* from, const Byte* to) {
    AlexPosn start = posn();
    push(cls, start, advance(from, to), from, to);
  }

  // A token of ASCII characters other than newline, so one character per
  // byte: most tokens, and the cheap case.
  void emitFlat(PrimToken cls, const Byte* from, const Byte* to) {
    AlexPosn start = posn();
    auto len = static_cast<std::int32_t>(to - from);
    pos_ += len;
    push(cls, start, len, from, to);
  }

  void emitNewline(const Byte* from) {
    AlexPosn start = posn();
    ++pos_;
    ++line_;
    lineStart_ = pos_;
    push(PrimToken::L_Newline, start, 1, from, from + 1);
  }

  void skip(const Byte* from, const Byte* to) {
    advance(from, to);
    if constexpr (kTokens == Tokens::Count) return;
    auto before = static_cast<std::uint32_t>(count_);
    auto& sk = out_.skipped;
    const char* at = reinterpret_cast<const char*>(from);
    if (!sk.empty() && sk.back().beforeToken == before && sk.back().text.data() + sk.back().text.size() == at) {
      sk.back().text = std::string_view(sk.back().text.data(), sk.back().text.size() + static_cast<std::size_t>(to - from));
    } else {
      sk.push_back(SkippedText{before, text(from, to)});
    }
  }

  // An error at the current position, which is where every failing match begins.
  LexError error(std::string msg) const { return LexError{posn(), std::move(msg)}; }

  void makeRoom(const Byte* at);
  std::optional<LexError> blockComment(const Byte* tok);
  std::optional<LexError> formulaString(const Byte* tok);

  const Byte* const buf_;
  const Byte* const lim_;  // *lim_ is the 0 that ends every std::string
  const Byte* cur_;
  ScanOutput& out_;
  std::int32_t pos_;        // character offset of cur_
  std::int32_t line_;
  std::int32_t lineStart_;  // character offset of the current line's start
  std::int32_t count_;      // the next token's id
  Token* slot_;             // where the next token goes, with Tokens::Slots
  std::size_t backed_ = 0;    // the token list's slots below this are backed by memory
  std::size_t aheadEnd_ = 0;  // and those below this are being backed by `ahead_`
  support::Prefault ahead_;
  int cond_ = yycNormal;
  std::span<const std::size_t> stops_;  // those not passed yet
  std::size_t nextStop_;                // the first of them, or kNoStop
};

// The token list is full up to its backed slots. When it is full to its
// capacity, the text is denser than its first reservation (see lexPlain)
// foresaw: room is made for the tokens that the density so far predicts
// for the rest of the text, and an eighth more; at least half the capacity
// again, so that the list is copied only a few times however the density
// rises. The capacity is backed (support/prefault.h) a thirty-second at a
// time, the next step while the scanner fills this one, so that little
// more is backed than is used.
static_assert(std::is_trivially_copyable_v<Token> && std::is_trivially_destructible_v<Token>);

template <Tokens kTokens>
void Scanner<kTokens>::makeRoom(const Byte* at) {
  TokenVector& tokens = out_.tokens;
  if (tokens.size() == tokens.capacity()) {
    // The list is backed to its capacity, so no step is in progress on the
    // storage about to be left; waiting keeps it so should that change.
    ahead_.wait();
    const auto done = static_cast<std::size_t>(at - buf_);
    const auto rest = static_cast<std::size_t>(lim_ - at);
    const std::size_t projected = done == 0 ? 0 : tokens.size() + tokens.size() * rest / done;
    tokens.reserve(std::max(projected + projected / 8, tokens.capacity() + tokens.capacity() / 2) + 16);
  }
  constexpr std::size_t kLeastStep = (std::size_t{64} << 10) / sizeof(Token);
  const std::size_t step = std::max(tokens.capacity() / 32, kLeastStep);
  // Tokens are implicit-lifetime values; the slots past the end hold none yet.
  auto backStep = [&](std::size_t from) {
    const std::size_t to = std::min(tokens.capacity(), from + step);
    ahead_.start(tokens.data() + from, (to - from) * sizeof(Token));
    return to;
  };
  if (aheadEnd_ == backed_) aheadEnd_ = backStep(backed_);
  ahead_.wait();
  backed_ = aheadEnd_;
  if (backed_ < tokens.capacity()) aheadEnd_ = backStep(backed_);
}

// Reads a nested "{- ... -}" from `tok`, which points at the "{-".
template <Tokens kTokens>
std::optional<LexError> Scanner<kTokens>::blockComment(const Byte* tok) {
  const Byte* p = tok + 2;
  int depth = 1;
  while (depth > 0) {
    if (p == lim_) return error("Unclosed Blockcomment");
    if (p[0] == '{' && p + 1 != lim_ && p[1] == '-') {
      ++depth;
      p += 2;
    } else if (p[0] == '-' && p + 1 != lim_ && p[1] == '}') {
      --depth;
      p += 2;
    } else {
      ++p;
    }
  }
  bool pragma = p - tok >= 5 && tok[2] == '#' && p[-3] == '#';
  emit(pragma ? PrimToken::L_Pragma : PrimToken::L_BComment, tok, p);
  cur_ = p;
  return std::nullopt;
}

// Reads a formula string from its opening quote at `tok` to the next quote.
template <Tokens kTokens>
std::optional<LexError> Scanner<kTokens>::formulaString(const Byte* tok) {
  const Byte* p = tok + 1;
  while (p != lim_ && *p != '"') ++p;
  if (p == lim_) return error("Unclosed String");
  emit(PrimToken::L_String, tok, p + 1);
  cur_ = p + 1;
  return std::nullopt;
}

template <Tokens kTokens>
std::optional<LexError> Scanner<kTokens>::run() {
  const Byte* YYMARKER = nullptr;
  const Byte* const YYLIMIT = lim_;
  for (;;) {
    const Byte* YYCURSOR = cur_;
    const Byte* const tok = cur_;
// Each action ends the step with `continue` (next token) or `return`.
// FLAT is for tokens of ASCII characters other than newline.
#define TOKEN(cls)                         \
  {                                        \
    emit(PrimToken::cls, tok, YYCURSOR);   \
    cur_ = YYCURSOR;                       \
    continue;                              \
  }
#define FLAT(cls)                            \
  {                                          \
    emitFlat(PrimToken::cls, tok, YYCURSOR); \
    cur_ = YYCURSOR;                         \
    continue;                                \
  }
#define SKIP()                             \
  {                                        \
    skip(tok, YYCURSOR);                   \
    cur_ = YYCURSOR;                       \
    continue;                              \
  }
#define READER(fn)                         \
  {                                        \
    if (auto e = fn(tok)) return e;        \
    continue;                              \
  }
    /*!re2c
      re2c:define:YYCTYPE = Byte;
      re2c:yyfill:enable = 0;
      re2c:eof = 0;
      re2c:define:YYGETCONDITION = "cond_";
      re2c:define:YYGETCONDITION:naked = 1;
      re2c:define:YYSETCONDITION = "cond_ = @@;";
      re2c:define:YYSETCONDITION:naked = 1;

      blank     = [\t\v\f\r ];
      white     = blank | "\n";
      letter    = [A-Za-z];
      identChar = [A-Za-z0-9_'];
      strChar   = [\x21\x23-\x5B\x5D-\x7E];
      filler    = [\x21\x23-\x5A\x5C\x5E-\x7E];

      <*> $ { return std::nullopt; }
      <*> * { return error("lexical error at " + describeChar(charAt(tok))); }
      <*> "{-" { READER(blockComment); }

      <Normal> "\n" {
        emitNewline(tok);
        cur_ = YYCURSOR;
        if (static_cast<std::size_t>(cur_ - buf_) >= nextStop_ && atStop()) return std::nullopt;
        continue;
      }
      <Normal> blank+                   { FLAT(T_WhiteSpace); }
      <Normal> "--" [^\n]*              { TOKEN(L_LComment); }

      // Keywords and "include" before identifiers: the first rule wins a tie.
      <Normal> "channel"     { FLAT(T_channel); }
      <Normal> "datatype"    { FLAT(T_datatype); }
      <Normal> "nametype"    { FLAT(T_nametype); }
      <Normal> "subtype"     { FLAT(T_subtype); }
      <Normal> "assert"      { FLAT(T_assert); }
      <Normal> "pragma"      { FLAT(T_pragma); }
      <Normal> "transparent" { FLAT(T_transparent); }
      <Normal> "external"    { FLAT(T_external); }
      <Normal> "print"       { FLAT(T_print); }
      <Normal> "if"          { FLAT(T_if); }
      <Normal> "then"        { FLAT(T_then); }
      <Normal> "else"        { FLAT(T_else); }
      <Normal> "let"         { FLAT(T_let); }
      <Normal> "within"      { FLAT(T_within); }
      <Normal> "true"        { FLAT(T_true); }
      <Normal> "false"       { FLAT(T_false); }
      <Normal> "not"         { FLAT(T_not); }
      <Normal> "and"         { FLAT(T_and); }
      <Normal> "or"          { FLAT(T_or); }
      <Normal> "STOP"        { FLAT(T_STOP); }
      <Normal> "SKIP"        { FLAT(T_SKIP); }
      <Normal> "Events"      { FLAT(T_Events); }
      <Normal> "Int"         { FLAT(T_Int); }
      <Normal> "Bool"        { FLAT(T_Bool); }
      <Normal> "CHAOS"       { FLAT(T_CHAOS); }
      <Normal> "include"     { FLAT(L_Include); }
      <Normal> letter identChar*        { FLAT(L_Ident); }

      <Normal> [0-9]+                   { FLAT(L_Integer); }
      <Normal> "0" [oO] [0-7]+          { FLAT(L_Integer); }
      <Normal> "0" [xX] [0-9a-fA-F]+    { FLAT(L_Integer); }
      // A blank inside a string literal must be followed by a white character.
      <Normal> ["] (strChar | " " white)* ["]  { TOKEN(L_String); }

      <Normal> "^"    { FLAT(T_hat); }
      <Normal> "#"    { FLAT(T_hash); }
      <Normal> "*"    { FLAT(T_times); }
      <Normal> "/"    { FLAT(T_slash); }
      <Normal> "%"    { FLAT(T_percent); }
      <Normal> "+"    { FLAT(T_plus); }
      <Normal> "-"    { FLAT(T_minus); }
      <Normal> "=="   { FLAT(T_eq); }
      <Normal> "!="   { FLAT(T_neq); }
      <Normal> ">="   { FLAT(T_ge); }
      <Normal> "<="   { FLAT(T_le); }
      <Normal> "<"    { FLAT(T_lt); }
      <Normal> ">"    { FLAT(T_gt); }
      <Normal> "&"    { FLAT(T_amp); }
      <Normal> ";"    { FLAT(T_semicolon); }
      <Normal> ","    { FLAT(T_comma); }
      <Normal> "/\\"  { FLAT(T_triangle); }
      <Normal> "[]"   { FLAT(T_box); }
      <Normal> "[>"   { FLAT(T_rhd); }
      <Normal> "|>"   { FLAT(T_exp); }
      <Normal> "|~|"  { FLAT(T_sqcap); }
      <Normal> "|||"  { FLAT(T_interleave); }
      <Normal> "\\"   { FLAT(T_backslash); }
      <Normal> "||"   { FLAT(T_parallel); }
      <Normal> "|"    { FLAT(T_mid); }
      <Normal> "@"    { FLAT(T_at); }
      <Normal> "@@"   { FLAT(T_atat); }
      <Normal> "->"   { FLAT(T_rightarrow); }
      <Normal> "<-"   { FLAT(T_leftarrow); }
      <Normal> "<->"  { FLAT(T_leftrightarrow); }
      <Normal> "."    { FLAT(T_dot); }
      <Normal> ".."   { FLAT(T_dotdot); }
      <Normal> "!"    { FLAT(T_exclamation); }
      <Normal> "?"    { FLAT(T_questionmark); }
      <Normal> ":"    { FLAT(T_colon); }
      <Normal> "("    { FLAT(T_openParen); }
      <Normal> ")"    { FLAT(T_closeParen); }
      <Normal> "{"    { FLAT(T_openBrace); }
      <Normal> "}"    { FLAT(T_closeBrace); }
      <Normal> "["    { FLAT(T_openBrack); }
      <Normal> "]"    { FLAT(T_closeBrack); }
      <Normal> "[|"   { FLAT(T_openOxBrack); }
      <Normal> "|]"   { FLAT(T_closeOxBrack); }
      <Normal> "[["   { FLAT(T_openBrackBrack); }
      <Normal> "]]"   { FLAT(T_closeBrackBrack); }
      <Normal> "{|"   { FLAT(T_openPBrace); }
      <Normal> "|}"   { FLAT(T_closePBrace); }
      <Normal> "_"    { FLAT(T_underscore); }
      <Normal> "="    { FLAT(T_is); }
      <Normal> "[="   { FLAT(T_Refine); }
      <Normal> "[T="  { FLAT(T_trace); }
      <Normal> "[F="  { FLAT(T_failure); }
      <Normal> "[FD=" { FLAT(T_failureDivergence); }
      <Normal> "[R="  { FLAT(T_refusalTesting); }
      <Normal> "[RD=" { FLAT(T_refusalTestingDiv); }
      <Normal> "[V="  { FLAT(T_revivalTesting); }
      <Normal> "[VD=" { FLAT(T_revivalTestingDiv); }
      <Normal> "[TP=" { FLAT(T_tauPriorityOp); }

      <Normal> "\u00AC" { TOKEN(T_not); }
      <Normal> "\u2225" { TOKEN(T_parallel); }
      <Normal> "\u2227" { TOKEN(T_and); }
      <Normal> "\u2228" { TOKEN(T_or); }
      <Normal> "\u2260" { TOKEN(T_neq); }
      <Normal> "\u2261" { TOKEN(T_eq); }
      <Normal> "\u2264" { TOKEN(T_le); }
      <Normal> "\u2265" { TOKEN(T_ge); }
      <Normal> "\u2291" { TOKEN(T_Refine); }
      <Normal> "\u2293" { TOKEN(T_sqcap); }
      <Normal> "\u25B3" { TOKEN(T_triangle); }
      <Normal> "\u25B7" { TOKEN(T_rhd); }
      <Normal> "\u25B8" { TOKEN(T_exp); }
      <Normal> "\u25FB" { TOKEN(T_box); }
      <Normal> "\u2794" { TOKEN(T_rightarrow); }
      <Normal> "\u27E6" { TOKEN(T_openBrackBrack); }
      <Normal> "\u27E7" { TOKEN(T_closeBrackBrack); }
      <Normal> "\u27E8" { TOKEN(T_lt); }
      <Normal> "\u27E9" { TOKEN(T_gt); }
      <Normal> "\u27F7" { TOKEN(T_leftrightarrow); }

      <Normal> "|=" => ModelCheck  { FLAT(T_model_check); }
      <Normal> ":[" => Assert      { FLAT(T_openAssertBrack); }

      <ModelCheck> white               { SKIP(); }
      <ModelCheck> "LTL:" => Formula   { FLAT(T_LTL); }
      <ModelCheck> "CTL:" => Formula   { FLAT(T_CTL); }

      <Assert> white+           { TOKEN(T_WhiteSpace); }
      <Assert> "tau"            { FLAT(T_tau); }
      <Assert> "priority"       { FLAT(T_priority); }
      <Assert> "over"           { FLAT(T_over); }
      <Assert> "deadlock"       { FLAT(T_deadlock); }
      <Assert> "deterministic"  { FLAT(T_deterministic); }
      <Assert> "livelock"       { FLAT(T_livelock); }
      <Assert> "divergence"     { FLAT(T_livelock); }
      <Assert> "free"           { FLAT(T_free); }
      <Assert> "[F]"            { FLAT(T_F); }
      <Assert> "[FD]"           { FLAT(T_FD); }
      <Assert> "[T]"            { FLAT(T_T); }
      <Assert> "]" => Normal    { FLAT(T_closeSpecialBrack); }
      <Assert> "]:" => Normal   { FLAT(T_closeAssertBrack); }
      <Assert> filler           { SKIP(); }

      <Formula> white           { SKIP(); }
      <Formula> ["] => Normal   { READER(formulaString); }
    */
#undef TOKEN
#undef FLAT
#undef SKIP
#undef READER
  }
}

template <Tokens kTokens>
std::optional<LexError> scanWith(std::string_view text, ScanOutput& out, ScanOptions options) {
  Scanner<kTokens> scanner(text, out, options);
  std::optional<LexError> err = scanner.run();
  if (!err) out.end = scanner.end();
  return err;
}

}  // namespace

std::optional<LexError> scanUtf8(std::string_view text, ScanOutput& out, ScanOptions options) {
  switch (options.tokens) {
    case Tokens::List: return scanWith<Tokens::List>(text, out, options);
    case Tokens::Slots: return scanWith<Tokens::Slots>(text, out, options);
    case Tokens::Count: break;
  }
  return scanWith<Tokens::Count>(text, out, options);
}

LexResult lexPlain(std::string utf8Text) {
  if (utf8Text.size() > support::kMaxSourceBytes) {
    return LexError{alexStartPos, "Input too large"};
  }
  if (!support::isValidUtf8(utf8Text)) {
    support::DecodedText d = support::decodeUtf8(utf8Text);
    utf8Text = support::encodeUtf8(std::u32string_view(d.chars.data(), d.chars.size()));
  }
  const std::size_t bytes = utf8Text.size();
  if (const std::size_t parts = support::Parts(bytes, kLeastPartBytes).count(); parts > 1) {
    return lexInParts(std::move(utf8Text), bytes / parts);
  }
  auto owner = std::make_shared<const std::string>(std::move(utf8Text));
  // Room for one token per three bytes covers real sources, which have one
  // per three to six, so the list is seldom copied as it grows. Only the
  // part written to is backed by memory; the rest is address space. The
  // list is left on ordinary pages: where the host takes back free memory,
  // as under a hypervisor, a fresh huge page costs far more than its 512
  // small ones, and a list of some ten bytes per byte of text is all fresh.
  ScanOutput out;
  out.tokens.reserve(owner->size() / 3 + 16);
  if (auto err = scanUtf8(*owner, out)) return std::move(*err);
  TokenList list;
  list.tokens = std::move(out.tokens);
  list.skipped = std::move(out.skipped);
  list.texts.push_back(std::move(owner));
  return list;
}

}  // namespace tarnik::lexer
