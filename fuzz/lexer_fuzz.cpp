// Any byte string through the scanner, the token filter and both Unicode
// conversions. Besides crashes it checks what must hold for every input:
// tokens and skipped text cover the text exactly, the filter leaves no
// layout behind, and each converted text scans back to the same tokens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "lexer/lexer.h"
#include "lexer/token_filter.h"
#include "lexer/unicode_symbols.h"

namespace {

using namespace tarnik::lexer;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "lexer_fuzz: %s\n", what);
    std::abort();
  }
}

std::vector<PrimToken> significant(const std::vector<Token>& toks) {
  std::vector<PrimToken> out;
  for (const Token& t : toks) {
    if (t.tokenClass != PrimToken::T_WhiteSpace && t.tokenClass != PrimToken::L_Newline) out.push_back(t.tokenClass);
  }
  return out;
}

void checkCover(const TokenList& list) {
  std::string rebuilt;
  std::size_t sk = 0;
  for (std::size_t i = 0; i < list.tokens.size(); ++i) {
    for (; sk < list.skipped.size() && list.skipped[sk].beforeToken <= i; ++sk) rebuilt += list.skipped[sk].text;
    const Token& t = list.tokens[i];
    check(t.tokenId.unTokenId == static_cast<std::int32_t>(i), "token ids count from 0");
    check(t.tokenLen > 0 && static_cast<std::size_t>(t.tokenLen) <= t.tokenString.size(), "token length");
    rebuilt += t.tokenString;
  }
  for (; sk < list.skipped.size(); ++sk) rebuilt += list.skipped[sk].text;
  check(rebuilt == *list.texts.front(), "tokens and skipped text give the text back");
}

void checkFilter(const TokenList& list) {
  std::vector<Token> kept = removeIgnoredToken(list.tokens);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    PrimToken c = kept[i].tokenClass;
    check(c != PrimToken::T_WhiteSpace && !tokenIsComment(kept[i]), "filter drops layout and comments");
    if (c == PrimToken::L_Newline) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LexResult r = lexPlain(std::string(reinterpret_cast<const char*>(data), size));
  if (const auto* err = std::get_if<LexError>(&r)) {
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
