/*
 * Turns tokens into values: integers of arbitrary size, identifier nodes and the constant for
 * CHAOS. integerToken and identToken test the next token's class before consuming it, while
 * parseBuiltInName consumes first and tests afterwards. The identifier productions are layered,
 * each wrapping the one before, and node ids are drawn only in the labelling layers, once the
 * wrapped parser has succeeded.
 */
#include "parser/literals.h"

#include <string>

#include "parser/expr_memo.h"
#include "parser/labeling.h"
#include "parser/primitives.h"
#include "support/fatal.h"

namespace tarnik::parser {

using lexer::PrimToken;
using syntax::Exp;
using syntax::Ident;
using syntax::LIdent;

namespace {

const ErrorText kIdentifier{"identifier"};
const ErrorText kNotABuiltIn{"not a built-in function"};

}  // namespace

mpz_class readIntegerText(std::string_view text) {
  int base = 10;
  std::string_view digits = text;
  // A bare "0x" fails the size test and keeps its prefix, so digits is empty only for empty text.
  // "0x1F" becomes "1F" in base 16, which is 31.
  if (text.size() > 2 && text[0] == '0') {
    if (text[1] == 'o' || text[1] == 'O') base = 8;
    if (text[1] == 'x' || text[1] == 'X') base = 16;
    if (base != 10) digits.remove_prefix(2);
  }
  // Decimal literals keep their leading zeros insignificant: "010" is ten,
  // so the base is never guessed from the text. Most literals are short
  // decimals, which fit a machine word.
  if (base == 10 && !digits.empty() && digits.size() <= 18) {
    long n = 0;
    bool allDigits = true;
    for (char c : digits) {
      if (c < '0' || c > '9') {
        allDigits = false;
        break;
      }
      // At most 18 digits reach this loop, so n stays below 10^18 and fits a 64-bit long.
      n = n * 10 + (c - '0');
    }
    if (allDigits) return mpz_class(n);
  }
  // Reached by octal, hexadecimal and longer decimal texts, and by short ones holding a non-digit;
  // text that cannot be read in the base is fatal, not a parse failure.
  mpz_class v;
  if (digits.empty() || v.set_str(std::string(digits), base) != 0)
    support::fatalError("internal error: unreadable integer literal " + std::string(text));
  return v;
}

Reply<mpz_class> integerToken(const St& s) {
  if (s.atEnd() || s.next().tokenClass != PrimToken::L_Integer) return unexpectedNext<mpz_class>(s);
  return consumeNext(s, readIntegerText(s.next().tokenString));
}

Reply<mpz_class> parseIntegerLiteral(const St& s) {
  auto negative = [](const St& t) -> Reply<mpz_class> {
    Seq q(t);
    if (!q(tokenOfClass(PrimToken::T_minus))) return q.fail<mpz_class>();
    auto v = q(integerToken);
    if (!v) return q.fail<mpz_class>();
    return q.ok(mpz_class(-*v));
  };
  return alt(negative, integerToken)(s);
}

Reply<std::string_view> identToken(const St& s) {
  if (s.atEnd() || s.next().tokenClass != PrimToken::L_Ident) return unexpectedNext<std::string_view>(s);
  return consumeNext(s, s.next().tokenString.view());
}

Reply<Ident> parseIdent(const St& s) {
  // The lambda refers to s, so the parser must run before this call returns, as it does below.
  auto ident = map(identToken, [&s](std::string_view text) { return Ident{syntax::PlainIdent{exprMemo(s).spellings.spelling(text)}}; });
  return label(kIdentifier, ident)(s);
}

Reply<LIdent> parseLabeledIdent(const St& s) { return mkLabeledNode(parseIdent)(s); }

Reply<Exp> parseVar(const St& s) {
  return map(parseLabeledIdent, [](LIdent&& i) { return Exp{syntax::Var{std::move(i)}}; })(s);
}

Reply<syntax::LExp> parseVarExp(const St& s) { return mkLabeledNode(parseVar)(s); }

Reply<syntax::Const> parseBuiltInName(const St& s) {
  Seq q(s);
  auto t = q(anyToken);
  if (!t) return q.fail<syntax::Const>();
  if ((*t)->tokenClass != PrimToken::T_CHAOS) return q.failWith<syntax::Const>(kNotABuiltIn);
  return q.ok(syntax::Const::F_CHAOS);
}

Reply<Unit> builtInNotAllowed(const St& s) {
  Seq q(s);
  // attempt undoes the consumption of a token other than CHAOS; after CHAOS the token stays
  // consumed, so the failure below counts as a consuming one.
  auto c = q(attempt(parseBuiltInName));
  if (!c) return q.fail<Unit>();
  return q.failWith<Unit>("can not use built-in '" + std::string(syntax::conName(*c)) + "' here");
}

}  // namespace tarnik::parser
