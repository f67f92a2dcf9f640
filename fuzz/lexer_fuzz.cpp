// Any byte string through the scanner, the token filter and both Unicode
// conversions. Besides crashes it checks what must hold for every input:
// tokens and skipped text cover the text exactly, the filter leaves no
// layout behind, each converted text scans back to the same tokens, and
// a scan in small parts gives exactly what one scan gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "lexer/lexer.h"
#include "lexer/parts.h"
#include "lexer/scanner.h"
#include "lexer/token_filter.h"
#include "lexer/unicode_symbols.h"
#include "support/unicode.h"

namespace {

using namespace tarnik::lexer;

// Aborts instead of returning a failure, so the fuzzer records the input that broke the rule and
// code after a call can rely on the condition.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "lexer_fuzz: %s\n", what);
    std::abort();
  }
}

// Token classes in order, comments included. Texts and positions are left out because a conversion
// respells symbols.
std::vector<PrimToken> significant(const TokenVector& toks) {
  std::vector<PrimToken> out;
  for (const Token& t : toks) {
    if (t.tokenClass != PrimToken::T_WhiteSpace && t.tokenClass != PrimToken::L_Newline) out.push_back(t.tokenClass);
  }
  return out;
}

// Rebuilds the source by merging tokens with skipped texts. `sk` only moves forward, so the merge
// needs the skipped texts sorted by beforeToken.
void checkCover(const TokenList& list) {
  std::string rebuilt;
  std::size_t sk = 0;
  for (std::size_t i = 0; i < list.tokens.size(); ++i) {
    // A skipped text with beforeToken 2 is added when i reaches 2, after tokens 0 and 1.
    for (; sk < list.skipped.size() && list.skipped[sk].beforeToken <= i; ++sk) rebuilt += list.skipped[sk].text;
    const Token& t = list.tokens[i];
    check(t.tokenId.unTokenId == static_cast<std::int32_t>(i), "token ids count from 0");
    check(t.tokenLen > 0 && static_cast<std::size_t>(t.tokenLen) <= t.tokenString.size(), "token length");
    rebuilt += t.tokenString;
  }
  // Text skipped after the last token has no token to precede, so the loop above leaves it over.
  for (; sk < list.skipped.size(); ++sk) rebuilt += list.skipped[sk].text;
  check(rebuilt == *list.texts.front(), "tokens and skipped text give the text back");
}

void checkFilter(const TokenList& list) {
  TokenVector kept = removeIgnoredToken(list.tokens);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    PrimToken c = kept[i].tokenClass;
    check(c != PrimToken::T_WhiteSpace && !tokenIsComment(kept[i]), "filter drops layout and comments");
    if (c == PrimToken::L_Newline) {
      // Must come before the next check, which reads kept[i + 1].
      check(i + 1 < kept.size(), "no newline at the end");
      check(kept[i + 1].tokenClass != PrimToken::L_Newline, "no run of newlines");
    }
  }
}

void checkConversion(const TokenList& list, const std::string& converted) {
  LexResult again = lexPlain(converted);
  check(std::holds_alternative<TokenList>(again), "a converted text scans");
  check(significant(std::get<TokenList>(again).tokens) == significant(list.tokens),
        "a converted text gives the same tokens");
}

// `text` is valid UTF-8.
void checkParts(const std::string& text, std::size_t partBytes) {
  ScanOutput whole;
  const std::optional<LexError> err = scanUtf8(text, whole);
  const LexResult parted = lexInParts(text, partBytes);
  if (err) {
    const auto* e = std::get_if<LexError>(&parted);
    check(e != nullptr && *e == *err, "a scan in parts gives the first error of one scan");
    return;
  }
  const auto* list = std::get_if<TokenList>(&parted);
  check(list != nullptr, "a scan in parts gives tokens where one scan does");
  // The parted tokens point into the list's text, the others into the argument, so places are
  // compared as offsets, not as pointers.
  const char* base = list->texts.front()->data();
  // Counts come first: the loops below take their bounds from `whole` but index both results.
  check(list->tokens.size() == whole.tokens.size() && list->skipped.size() == whole.skipped.size(),
        "a scan in parts gives as many tokens and skipped texts as one scan");
  for (std::size_t i = 0; i < whole.tokens.size(); ++i) {
    const Token& a = list->tokens[i];
    const Token& b = whole.tokens[i];
    check(a == b && a.tokenString.data() - base == b.tokenString.data() - text.data(),
          "a scan in parts gives the tokens of one scan");
  }
  for (std::size_t i = 0; i < whole.skipped.size(); ++i) {
    const SkippedText& a = list->skipped[i];
    const SkippedText& b = whole.skipped[i];
    check(a.beforeToken == b.beforeToken && a.text.data() - base == b.text.data() - text.data() &&
              a.text.size() == b.text.size(),
          "a scan in parts skips the texts of one scan");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The first byte picks a part size from 1 to 48: for 'a', 97 % 48 is 1, which gives 2. The size
  // test keeps data[0] from being read on empty input.
  if (size > 0 && tarnik::support::isValidUtf8(text)) checkParts(text, 1 + data[0] % 48);
  LexResult r = lexPlain(text);
  if (const auto* err = std::get_if<LexError>(&r)) {
    // A position equal to size passes, so an error may lie at the very end of the text. The sign
    // is tested first because the cast would turn a negative position into a huge one.
    check(err->lexEPos.alexPos >= 0 && static_cast<std::size_t>(err->lexEPos.alexPos) <= size, "error position");
    return 0;
  }
  const TokenList& list = std::get<TokenList>(r);
  checkCover(list);
  checkFilter(list);
  checkConversion(list, unicodeText(list));
  checkConversion(list, asciiText(list));
  return 0;
}
