// The scanner of CSPM source text. re2c generates the automaton from the
// rules below; it runs over the decoded code points of the text, so match
// lengths and positions count characters.
//
// Start conditions:
//   Normal       ordinary text (start code 0)
//   ModelCheck   after "|=", expecting "LTL:" or "CTL:" (start code 1)
//   Assert       inside ":[ ... ]", the words of special assertions (start code 2)
//   Formula      after "LTL:"/"CTL:", expecting the formula string (start code 3)

#include "lexer/scanner.h"

#include <limits>

#include "support/unicode.h"

namespace tarnik::lexer {

/*!conditions:re2c*/

namespace {

using support::utf8Length;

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

class Scanner {
 public:
  Scanner(const char32_t* buf, std::size_t len, std::string_view utf8, ScanOutput& out)
      : buf_(buf), lim_(buf + len), cur_(buf), utf8_(utf8), out_(out) {}

  std::optional<LexError> run();

 private:
  // Position of the character at `p`; valid for p at or after the last
  // advance() and on the current line or later.
  AlexPosn posnAt(const char32_t* p) const {
    auto off = static_cast<std::int32_t>(p - buf_);
    return AlexPosn{off, line_, off - lineStart_ + 1};
  }

  // Moves the line count and the byte offset over [from, to).
  std::size_t advance(const char32_t* from, const char32_t* to) {
    std::size_t bytes = 0;
    for (const char32_t* p = from; p != to; ++p) {
      bytes += static_cast<std::size_t>(utf8Length(*p));
      if (*p == U'\n') {
        ++line_;
        lineStart_ = static_cast<std::int32_t>(p - buf_) + 1;
      }
    }
    std::size_t start = byte_;
    byte_ += bytes;
    return start;
  }

  void emit(PrimToken cls, const char32_t* from, const char32_t* to) {
    AlexPosn start = posnAt(from);
    std::size_t b0 = advance(from, to);
    out_.tokens.push_back(Token{TokenId{count_++}, start, static_cast<std::int32_t>(to - from), cls,
                                utf8_.substr(b0, byte_ - b0)});
  }

  void skip(const char32_t* from, const char32_t* to) {
    std::size_t b0 = advance(from, to);
    auto before = static_cast<std::uint32_t>(out_.tokens.size());
    auto& sk = out_.skipped;
    if (!sk.empty() && sk.back().beforeToken == before &&
        sk.back().text.data() + sk.back().text.size() == utf8_.data() + b0) {
      sk.back().text = std::string_view(sk.back().text.data(), sk.back().text.size() + byte_ - b0);
    } else {
      sk.push_back(SkippedText{before, utf8_.substr(b0, byte_ - b0)});
    }
  }

  LexError errorAt(const char32_t* p, std::string msg) const { return LexError{posnAt(p), std::move(msg)}; }

  std::optional<LexError> blockComment(const char32_t* tok);
  std::optional<LexError> formulaString(const char32_t* tok);

  const char32_t* const buf_;
  const char32_t* const lim_;  // *lim_ is the sentinel 0
  const char32_t* cur_;
  std::string_view utf8_;
  ScanOutput& out_;
  std::size_t byte_ = 0;  // byte offset in utf8_ of cur_ after the last advance
  std::int32_t line_ = 1;
  std::int32_t lineStart_ = 0;
  std::int32_t count_ = 0;
  int cond_ = yycNormal;
};

// Reads a nested "{- ... -}" from `tok`, which points at the "{-".
std::optional<LexError> Scanner::blockComment(const char32_t* tok) {
  const char32_t* p = tok + 2;
  int depth = 1;
  while (depth > 0) {
    if (p == lim_) return errorAt(tok, "Unclosed Blockcomment");
    if (p[0] == U'{' && p + 1 != lim_ && p[1] == U'-') {
      ++depth;
      p += 2;
    } else if (p[0] == U'-' && p + 1 != lim_ && p[1] == U'}') {
      --depth;
      p += 2;
    } else {
      ++p;
    }
  }
  std::size_t n = static_cast<std::size_t>(p - tok);
  bool pragma = n >= 5 && tok[2] == U'#' && p[-3] == U'#';
  emit(pragma ? PrimToken::L_Pragma : PrimToken::L_BComment, tok, p);
  cur_ = p;
  return std::nullopt;
}

// Reads a formula string from its opening quote at `tok` to the next quote.
std::optional<LexError> Scanner::formulaString(const char32_t* tok) {
  const char32_t* p = tok + 1;
  while (p != lim_ && *p != U'"') ++p;
  if (p == lim_) return errorAt(tok, "Unclosed String");
  emit(PrimToken::L_String, tok, p + 1);
  cur_ = p + 1;
  return std::nullopt;
}

std::optional<LexError> Scanner::run() {
  const char32_t* YYMARKER = nullptr;
  const char32_t* const YYLIMIT = lim_;
  for (;;) {
    const char32_t* YYCURSOR = cur_;
    const char32_t* const tok = cur_;
// Each action ends the step with `continue` (next token) or `return`.
#define TOKEN(cls)                         \
  {                                        \
    emit(PrimToken::cls, tok, YYCURSOR);   \
    cur_ = YYCURSOR;                       \
    continue;                              \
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
      re2c:define:YYCTYPE = char32_t;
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
      <*> * { return errorAt(tok, "lexical error at " + describeChar(*tok)); }
      <*> "{-" { READER(blockComment); }

      <Normal> "\n"                     { TOKEN(L_Newline); }
      <Normal> blank+                   { TOKEN(T_WhiteSpace); }
      <Normal> "--" [^\n]*              { TOKEN(L_LComment); }

      // Keywords and "include" before identifiers: the first rule wins a tie.
      <Normal> "channel"     { TOKEN(T_channel); }
      <Normal> "datatype"    { TOKEN(T_datatype); }
      <Normal> "nametype"    { TOKEN(T_nametype); }
      <Normal> "subtype"     { TOKEN(T_subtype); }
      <Normal> "assert"      { TOKEN(T_assert); }
      <Normal> "pragma"      { TOKEN(T_pragma); }
      <Normal> "transparent" { TOKEN(T_transparent); }
      <Normal> "external"    { TOKEN(T_external); }
      <Normal> "print"       { TOKEN(T_print); }
      <Normal> "if"          { TOKEN(T_if); }
      <Normal> "then"        { TOKEN(T_then); }
      <Normal> "else"        { TOKEN(T_else); }
      <Normal> "let"         { TOKEN(T_let); }
      <Normal> "within"      { TOKEN(T_within); }
      <Normal> "true"        { TOKEN(T_true); }
      <Normal> "false"       { TOKEN(T_false); }
      <Normal> "not"         { TOKEN(T_not); }
      <Normal> "and"         { TOKEN(T_and); }
      <Normal> "or"          { TOKEN(T_or); }
      <Normal> "STOP"        { TOKEN(T_STOP); }
      <Normal> "SKIP"        { TOKEN(T_SKIP); }
      <Normal> "Events"      { TOKEN(T_Events); }
      <Normal> "Int"         { TOKEN(T_Int); }
      <Normal> "Bool"        { TOKEN(T_Bool); }
      <Normal> "CHAOS"       { TOKEN(T_CHAOS); }
      <Normal> "include"     { TOKEN(L_Include); }
      <Normal> letter identChar*        { TOKEN(L_Ident); }

      <Normal> [0-9]+                   { TOKEN(L_Integer); }
      <Normal> "0" [oO] [0-7]+          { TOKEN(L_Integer); }
      <Normal> "0" [xX] [0-9a-fA-F]+    { TOKEN(L_Integer); }
      // A blank inside a string literal must be followed by a white character.
      <Normal> ["] (strChar | " " white)* ["]  { TOKEN(L_String); }

      <Normal> "^"    { TOKEN(T_hat); }
      <Normal> "#"    { TOKEN(T_hash); }
      <Normal> "*"    { TOKEN(T_times); }
      <Normal> "/"    { TOKEN(T_slash); }
      <Normal> "%"    { TOKEN(T_percent); }
      <Normal> "+"    { TOKEN(T_plus); }
      <Normal> "-"    { TOKEN(T_minus); }
      <Normal> "=="   { TOKEN(T_eq); }
      <Normal> "!="   { TOKEN(T_neq); }
      <Normal> ">="   { TOKEN(T_ge); }
      <Normal> "<="   { TOKEN(T_le); }
      <Normal> "<"    { TOKEN(T_lt); }
      <Normal> ">"    { TOKEN(T_gt); }
      <Normal> "&"    { TOKEN(T_amp); }
      <Normal> ";"    { TOKEN(T_semicolon); }
      <Normal> ","    { TOKEN(T_comma); }
      <Normal> "/\\"  { TOKEN(T_triangle); }
      <Normal> "[]"   { TOKEN(T_box); }
      <Normal> "[>"   { TOKEN(T_rhd); }
      <Normal> "|>"   { TOKEN(T_exp); }
      <Normal> "|~|"  { TOKEN(T_sqcap); }
      <Normal> "|||"  { TOKEN(T_interleave); }
      <Normal> "\\"   { TOKEN(T_backslash); }
      <Normal> "||"   { TOKEN(T_parallel); }
      <Normal> "|"    { TOKEN(T_mid); }
      <Normal> "@"    { TOKEN(T_at); }
      <Normal> "@@"   { TOKEN(T_atat); }
      <Normal> "->"   { TOKEN(T_rightarrow); }
      <Normal> "<-"   { TOKEN(T_leftarrow); }
      <Normal> "<->"  { TOKEN(T_leftrightarrow); }
      <Normal> "."    { TOKEN(T_dot); }
      <Normal> ".."   { TOKEN(T_dotdot); }
      <Normal> "!"    { TOKEN(T_exclamation); }
      <Normal> "?"    { TOKEN(T_questionmark); }
      <Normal> ":"    { TOKEN(T_colon); }
      <Normal> "("    { TOKEN(T_openParen); }
      <Normal> ")"    { TOKEN(T_closeParen); }
      <Normal> "{"    { TOKEN(T_openBrace); }
      <Normal> "}"    { TOKEN(T_closeBrace); }
      <Normal> "["    { TOKEN(T_openBrack); }
      <Normal> "]"    { TOKEN(T_closeBrack); }
      <Normal> "[|"   { TOKEN(T_openOxBrack); }
      <Normal> "|]"   { TOKEN(T_closeOxBrack); }
      <Normal> "[["   { TOKEN(T_openBrackBrack); }
      <Normal> "]]"   { TOKEN(T_closeBrackBrack); }
      <Normal> "{|"   { TOKEN(T_openPBrace); }
      <Normal> "|}"   { TOKEN(T_closePBrace); }
      <Normal> "_"    { TOKEN(T_underscore); }
      <Normal> "="    { TOKEN(T_is); }
      <Normal> "[="   { TOKEN(T_Refine); }
      <Normal> "[T="  { TOKEN(T_trace); }
      <Normal> "[F="  { TOKEN(T_failure); }
      <Normal> "[FD=" { TOKEN(T_failureDivergence); }
      <Normal> "[R="  { TOKEN(T_refusalTesting); }
      <Normal> "[RD=" { TOKEN(T_refusalTestingDiv); }
      <Normal> "[V="  { TOKEN(T_revivalTesting); }
      <Normal> "[VD=" { TOKEN(T_revivalTestingDiv); }
      <Normal> "[TP=" { TOKEN(T_tauPriorityOp); }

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

      <Normal> "|=" => ModelCheck  { TOKEN(T_model_check); }
      <Normal> ":[" => Assert      { TOKEN(T_openAssertBrack); }

      <ModelCheck> white               { SKIP(); }
      <ModelCheck> "LTL:" => Formula   { TOKEN(T_LTL); }
      <ModelCheck> "CTL:" => Formula   { TOKEN(T_CTL); }

      <Assert> white+           { TOKEN(T_WhiteSpace); }
      <Assert> "tau"            { TOKEN(T_tau); }
      <Assert> "priority"       { TOKEN(T_priority); }
      <Assert> "over"           { TOKEN(T_over); }
      <Assert> "deadlock"       { TOKEN(T_deadlock); }
      <Assert> "deterministic"  { TOKEN(T_deterministic); }
      <Assert> "livelock"       { TOKEN(T_livelock); }
      <Assert> "divergence"     { TOKEN(T_livelock); }
      <Assert> "free"           { TOKEN(T_free); }
      <Assert> "[F]"            { TOKEN(T_F); }
      <Assert> "[FD]"           { TOKEN(T_FD); }
      <Assert> "[T]"            { TOKEN(T_T); }
      <Assert> "]" => Normal    { TOKEN(T_closeSpecialBrack); }
      <Assert> "]:" => Normal   { TOKEN(T_closeAssertBrack); }
      <Assert> filler           { SKIP(); }

      <Formula> white           { SKIP(); }
      <Formula> ["] => Normal   { READER(formulaString); }
    */
#undef TOKEN
#undef SKIP
#undef READER
  }
}

}  // namespace

std::optional<LexError> scanCodePoints(const char32_t* buf, std::size_t len, std::string_view utf8,
                                       ScanOutput& out) {
  return Scanner(buf, len, utf8, out).run();
}

LexResult lexPlain(std::string utf8Text) {
  support::DecodedText decoded = support::decodeUtf8(utf8Text);
  if (decoded.chars.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return LexError{alexStartPos, "Input too large"};
  }
  auto owner = std::make_shared<const std::string>(
      decoded.valid ? std::move(utf8Text)
                    : support::encodeUtf8(std::u32string_view(decoded.chars.data(), decoded.chars.size())));
  std::size_t len = decoded.chars.size();
  decoded.chars.push_back(0);  // the sentinel the automaton stops at
  ScanOutput out;
  out.tokens.reserve(len / 6 + 16);
  if (auto err = scanCodePoints(decoded.chars.data(), len, *owner, out)) return std::move(*err);
  TokenList list;
  list.tokens = std::move(out.tokens);
  list.skipped = std::move(out.skipped);
  list.texts.push_back(std::move(owner));
  return list;
}

}  // namespace tarnik::lexer
