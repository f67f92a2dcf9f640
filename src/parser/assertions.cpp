/*
 * Reads one assertion into an AssertDecl node by trying five forms in a fixed order from the same
 * starting state. parseAssertDecl owns one ExpMemo and hands it to every form, so an expression
 * read by a form that fails is reused by the next one. Each form runs its steps on a Seq and gives
 * up at the first step that fails, while small token readers supply the operators, models and
 * logics. The formula of an LTL or CTL assertion is a quoted literal, which decodeFormulaString
 * turns into UTF-8 before it is stored.
 */
#include "parser/assertions.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "parser/expressions.h"
#include "parser/labeling.h"
#include "parser/primitives.h"
#include "support/fatal.h"
#include "support/unicode.h"

namespace tarnik::parser {

using lexer::PrimToken;
using syntax::AssertDecl;
using syntax::LAssertDecl;
using syntax::LExp;

namespace {

const ErrorText kAssertDeclaration{"assert Declaration"};
const ErrorText kUnexpectedToken{"Unexpected Token"};
const ErrorText kModusNotSupported{"Modus is not supported by this parser."};
const ErrorText kMoreThanOneExtension{"More than one model extension."};

// All four fields must agree, because parseExp depends on the whole state: a match on the position
// alone could return a tree that was built under a different u.
bool sameState(const St& a, const St& b) { return a.in == b.in && a.idx == b.idx && a.pos == b.pos && a.u == b.u; }

// The outcomes of parseExp within one assertion, by the state they ran
// from. The forms are tried one after another from the same state and all
// read "assert", the negation prefix and P alike (the refinement and
// tau-priority forms then the operator and Q alike); parseExp is a pure
// function of its state, so a run from an equal state is answered from here
// with the same reply instead of reading the expression again.
class ExpMemo {
 public:
  Reply<LExp> operator()(const St& s) const {
    // Failed replies are stored and returned like successful ones, so an expression that does not
    // parse is not read again by the later forms either.
    for (const auto& [key, reply] : entries_)
      if (sameState(key, s)) return reply;
    entries_.emplace_back(s, parseExp(s));
    // The reply is returned by value, so a form may move the tree out of its copy while the stored
    // one stays whole for the next form.
    return entries_.back().second;
  }

 private:
  mutable std::vector<std::pair<St, Reply<LExp>>> entries_;
};

// A consume-any reader: the next token, whatever its class, mapped by `f`;
// a class `f` does not know fails after consuming with `msg`.
template <class T, class F>
Reply<T> classReader(const St& s, const ErrorText& msg, F f) {
  Seq q(s);
  auto t = q(anyToken);
  if (!t) return q.fail<T>();
  std::optional<T> v = f((*t)->tokenClass);
  // The token is already consumed here, so a caller with another choice left needs attempt. On
  // "[F=" the tau form fails at this point, and the rewind lets refineForm read the same token
  // again.
  if (!v) return q.failWith<T>(msg);
  return q.ok(std::move(*v));
}

// "assert", the negation prefix and the process: how every form but the
// boolean one starts. Empty when a step failed; q then holds the failure.
struct AssertHead {
  bool negated;
  LExp proc;
};

std::optional<AssertHead> assertHead(Seq& q, ExpMemo& exp) {
  // q belongs to the calling form, so after a success its next step starts directly behind the
  // process.
  if (!q(tokenOfClass(PrimToken::T_assert))) return std::nullopt;
  auto negated = q(parseNegationPrefix);
  if (!negated) return std::nullopt;
  auto proc = q(exp);
  if (!proc) return std::nullopt;
  return AssertHead{*negated, std::move(*proc)};
}

// Accepts for example "assert P [T= Q :[tau priority over]: S". Up to Q this is also a refinement,
// so only the bracket after Q tells the two forms apart.
Reply<LAssertDecl> tauPrioForm(const St& s, ExpMemo& exp) {
  return mkLabeledNode([&exp](const St& t) -> Reply<AssertDecl> {
    Seq q(t);
    auto head = assertHead(q, exp);
    if (!head) return q.fail<AssertDecl>();
    auto op = q(mkLabeledNode(parseTauRefineOp));
    if (!op) return q.fail<AssertDecl>();
    auto impl = q(exp);
    if (!impl) return q.fail<AssertDecl>();
    for (PrimToken c : {PrimToken::T_openAssertBrack, PrimToken::T_tau, PrimToken::T_priority})
      if (!q(tokenOfClass(c))) return q.fail<AssertDecl>();
    if (!q(skipOptional(tokenOfClass(PrimToken::T_over)))) return q.fail<AssertDecl>();
    if (!q(tokenOfClass(PrimToken::T_closeAssertBrack))) return q.fail<AssertDecl>();
    auto tauSet = q(exp);
    if (!tauSet) return q.fail<AssertDecl>();
    return q.ok(AssertDecl{syntax::AssertTauPrio{head->negated, std::move(head->proc), std::move(*op), std::move(*impl),
                                                 std::move(*tauSet)}});
  })(s);
}

// For example "assert not P :[deadlock free [F]]" gives negated = true, the model DeadlockFree and
// the extension F.
Reply<LAssertDecl> modelCheckForm(const St& s, ExpMemo& exp) {
  return mkLabeledNode([&exp](const St& t) -> Reply<AssertDecl> {
    Seq q(t);
    auto head = assertHead(q, exp);
    if (!head) return q.fail<AssertDecl>();
    if (!q(tokenOfClass(PrimToken::T_openAssertBrack))) return q.fail<AssertDecl>();
    auto model = q(mkLabeledNode(parseFDRModel));
    if (!model) return q.fail<AssertDecl>();
    auto exts = q(many(mkLabeledNode(parseFdrExt)));
    if (!exts) return q.fail<AssertDecl>();
    // many takes any number of extensions, so the limit of one is enforced here. Testing before
    // the closing bracket makes two extensions fail with this message whatever follows them.
    if (exts->size() > 1) return q.failWith<AssertDecl>(kMoreThanOneExtension);
    // This form ends with "]", while the tau-priority form ends with "]:"; the two are different
    // token classes.
    if (!q(tokenOfClass(PrimToken::T_closeSpecialBrack))) return q.fail<AssertDecl>();
    std::optional<syntax::LFdrExt> ext;
    if (!exts->empty()) ext = std::move(exts->front());
    return q.ok(AssertDecl{syntax::AssertModelCheck{head->negated, std::move(head->proc), std::move(*model), std::move(ext)}});
  })(s);
}

// Stops after Q without looking at the next token. On its own it would therefore also accept the
// start of a tau-priority assertion and leave ":[" unread.
Reply<LAssertDecl> refineForm(const St& s, ExpMemo& exp) {
  return mkLabeledNode([&exp](const St& t) -> Reply<AssertDecl> {
    Seq q(t);
    auto head = assertHead(q, exp);
    if (!head) return q.fail<AssertDecl>();
    auto op = q(mkLabeledNode(parseRefineOp));
    if (!op) return q.fail<AssertDecl>();
    auto impl = q(exp);
    if (!impl) return q.fail<AssertDecl>();
    return q.ok(AssertDecl{syntax::AssertRefine{head->negated, std::move(head->proc), std::move(*op), std::move(*impl)}});
  })(s);
}

Reply<LAssertDecl> ltlCtlForm(const St& s, ExpMemo& exp) {
  return mkLabeledNode([&exp](const St& t) -> Reply<AssertDecl> {
    Seq q(t);
    auto head = assertHead(q, exp);
    if (!head) return q.fail<AssertDecl>();
    if (!q(tokenOfClass(PrimToken::T_model_check))) return q.fail<AssertDecl>();
    auto logic = q(mkLabeledNode(parseFormulaType));
    if (!logic) return q.fail<AssertDecl>();
    auto formula = q(parseFormulaText);
    if (!formula) return q.fail<AssertDecl>();
    return q.ok(AssertDecl{syntax::AssertLTLCTL{head->negated, std::move(head->proc), std::move(*logic), std::move(*formula)}});
  })(s);
}

// Reads no negation prefix: a leading "not" is left to parseExp and belongs to the expression, so
// AssertBool has no negated flag. With a "not" present the expression starts at an earlier token
// than in the other forms, and the memo has no entry for it.
Reply<LAssertDecl> boolForm(const St& s, ExpMemo& exp) {
  return mkLabeledNode([&exp](const St& t) -> Reply<AssertDecl> {
    Seq q(t);
    if (!q(tokenOfClass(PrimToken::T_assert))) return q.fail<AssertDecl>();
    auto e = q(exp);
    if (!e) return q.fail<AssertDecl>();
    return q.ok(AssertDecl{syntax::AssertBool{std::move(*e)}});
  })(s);
}

// A form on its own, reading its expressions directly.
template <class Form>
Reply<LAssertDecl> standalone(const St& s, Form form) {
  // The memo lives for this one call; it is here because the forms expect one, not to share
  // results between calls.
  ExpMemo exp;
  return form(s, exp);
}


// The white characters of a gap: the ASCII white space, the no-break space
// and the other Unicode space separators.
bool isGapSpace(char32_t c) {
  if (c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0) return true;
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Control-character names for the codes 0 to 32; DEL stands for 127.
constexpr std::string_view kControlNames[] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "SP"};

int digitValue(char32_t c, int base) {
  // 99 is larger than any base in use, so a character that is no digit at all fails the test below
  // just like a digit too big for the base: '9' in base 8 and 'a' in base 10 both give -1.
  int v = 99;
  if (c >= '0' && c <= '9') v = static_cast<int>(c - '0');
  else if (c >= 'a' && c <= 'f') v = static_cast<int>(c - 'a') + 10;
  else if (c >= 'A' && c <= 'F') v = static_cast<int>(c - 'A') + 10;
  return v < base ? v : -1;
}

// The highest Unicode code point; a numeric escape above it makes the whole literal undecodable.
constexpr char32_t kMaxCodePoint = 0x10FFFF;

}  // namespace

// Walks the literal once with a single index i that the helper lambdas share and advance. The text
// a\x41\&1 between quotes, for example, gives "aA1": the hexadecimal run stops at the backslash,
// \& adds nothing, and the 1 is an ordinary character.
std::optional<std::string> decodeFormulaString(std::string_view text) {
  // Working on code points rather than bytes lets i step over one character at a time, even
  // outside ASCII.
  const std::vector<char32_t> cs = support::decodeUtf8(text).chars;
  const std::size_t n = cs.size();
  // The length is tested first because front() must not be called on an empty vector.
  if (n < 2 || cs.front() != '"') return std::nullopt;
  std::string out;
  std::size_t i = 1;
  // Reads the longest run of digits in `base` at i into a code point.
  auto numeric = [&](int base) -> std::optional<char32_t> {
    std::size_t start = i;
    std::uint64_t v = 0;
    while (i < n && digitValue(cs[i], base) >= 0) {
      v = v * base + static_cast<std::uint64_t>(digitValue(cs[i], base));
      // Checking after every digit keeps v small enough that the next multiplication cannot
      // overflow, however long the run is. Decimal 1234567 is refused at its last digit, since the
      // limit is 1114111.
      if (v > kMaxCodePoint) return std::nullopt;
      ++i;
    }
    // At least one digit is required, so \x followed by a character that is not a hexadecimal
    // digit is an error.
    if (i == start) return std::nullopt;
    return static_cast<char32_t>(v);
  };
  auto emit = [&](char32_t c) {
    // A lone surrogate has no UTF-8 form; it stands as the replacement character.
    if (c >= 0xD800 && c <= 0xDFFF) c = support::kReplacementChar;
    support::appendUtf8(out, c);
  };
  while (true) {
    if (i >= n) return std::nullopt;
    char32_t c = cs[i++];
    // A bare quote is valid only as the last character; text after it, as in "a"b", makes the
    // literal undecodable.
    if (c == '"') return i == n ? std::optional<std::string>(std::move(out)) : std::nullopt;
    if (c != '\\') {
      emit(c);
      continue;
    }
    if (i >= n) return std::nullopt;
    // i stays on the character after the backslash, so each branch below has to move it past what
    // it used. A branch that did not would have that character read again as plain text.
    c = cs[i];
    switch (c) {
      case 'a': emit(7); ++i; continue;
      case 'b': emit(8); ++i; continue;
      case 'f': emit(12); ++i; continue;
      case 'n': emit(10); ++i; continue;
      case 'r': emit(13); ++i; continue;
      case 't': emit(9); ++i; continue;
      case 'v': emit(11); ++i; continue;
      case '\\': emit('\\'); ++i; continue;
      case '"': emit('"'); ++i; continue;
      case '\'': emit('\''); ++i; continue;
      // An empty escape that produces no character. It separates an escape from text that would
      // otherwise extend it: \SO\&H is code 14 and then H, whereas \SOH is code 1.
      case '&': ++i; continue;
      case '^':
        // Control characters written with a caret: '@' (64) gives 0, 'A' (65) gives 1 and '_' (95)
        // gives 31. Both the caret and the character after it are skipped.
        if (i + 1 < n && cs[i + 1] >= 64 && cs[i + 1] <= 95) {
          emit(cs[i + 1] - 64);
          i += 2;
          continue;
        }
        return std::nullopt;
      case 'o':
      case 'x': {
        // Skips the base letter so that numeric starts at the first digit. The decimal branch
        // further down has no such letter and starts at i itself.
        ++i;
        auto v = numeric(c == 'o' ? 8 : 16);
        if (!v) return std::nullopt;
        emit(*v);
        continue;
      }
      default: break;
    }
    if (c >= '0' && c <= '9') {
      auto v = numeric(10);
      if (!v) return std::nullopt;
      emit(*v);
      continue;
    }
    if (isGapSpace(c)) {
      while (i < n && isGapSpace(cs[i])) ++i;
      // A gap must be closed by a second backslash and adds nothing to the result, so a literal
      // can be broken across lines.
      if (i < n && cs[i] == '\\') {
        ++i;
        continue;
      }
      return std::nullopt;
    }
    // A control-character name; the longest name wins, so SOH before SO.
    std::optional<char32_t> named;
    std::size_t namedLen = 0;
    auto tryName = [&](std::string_view name, char32_t value) {
      // Only a strictly longer name replaces an earlier match, which makes the result independent
      // of the table order: for \SOH the later "SO" is rejected because 2 <= 3. The second test
      // keeps the comparison inside the text.
      if (name.size() <= namedLen || i + name.size() > n) return;
      for (std::size_t k = 0; k < name.size(); ++k)
        if (cs[i + k] != static_cast<char32_t>(name[k])) return;
      named = value;
      namedLen = name.size();
    };
    // The index in the table is the code itself, so entries must not be reordered or removed.
    for (std::size_t k = 0; k < std::size(kControlNames); ++k)
      tryName(kControlNames[k], static_cast<char32_t>(k));
    tryName("DEL", 127);
    if (!named) return std::nullopt;
    emit(*named);
    i += namedLen;
  }
}

// --- The declaration and its forms ---------------------------------------------

Reply<syntax::LDecl> parseAssert(const St& s) {
  return mkLabeledNodeWith([](LAssertDecl&& a) { return syntax::Decl{syntax::Assert{std::move(a)}}; },
                           label(kAssertDeclaration, parseAssertDecl))(s);
}

Reply<LAssertDecl> parseAssertDecl(const St& s) {
  // One memo serves all five attempts and dies with this call. The lambdas may hold it by
  // reference because the combined parser is run before the function returns.
  ExpMemo exp;
  auto form = [&exp](Reply<LAssertDecl> (*f)(const St&, ExpMemo&)) {
    return [&exp, f](const St& t) { return f(t, exp); };
  };
  // The order matters. refineForm would accept the start of a tau-priority assertion, and boolForm
  // the "assert P" that begins the other forms, so the longer forms come first. The first four are
  // wrapped in attempt so that the next one starts again at "assert"; boolForm is last and has
  // nothing to rewind for.
  return choice(attempt(form(tauPrioForm)), attempt(form(modelCheckForm)), attempt(form(refineForm)),
                attempt(form(ltlCtlForm)), form(boolForm))(s);
}

Reply<bool> parseNegationPrefix(const St& s) {
  // Pairs cancel out: no "not" gives false, one gives true, two give false and three give true.
  return map(many(tokenOfClass(PrimToken::T_not)), [](std::vector<Unit>&& nots) { return nots.size() % 2 == 1; })(s);
}

Reply<LAssertDecl> parseAssertRefine(const St& s) { return attempt([](const St& t) { return standalone(t, refineForm); })(s); }
Reply<LAssertDecl> parseAssertLTLCTL(const St& s) { return attempt([](const St& t) { return standalone(t, ltlCtlForm); })(s); }
Reply<LAssertDecl> parseAssertBool(const St& s) { return standalone(s, boolForm); }
Reply<LAssertDecl> parseAssertTauPrio(const St& s) { return attempt([](const St& t) { return standalone(t, tauPrioForm); })(s); }
Reply<LAssertDecl> parseAssertModelCheck(const St& s) {
  return attempt([](const St& t) { return standalone(t, modelCheckForm); })(s);
}

// --- Token readers -------------------------------------------------------------

Reply<syntax::RefineOp> parseRefineOp(const St& s) {
  return classReader<syntax::RefineOp>(s, kUnexpectedToken, [](PrimToken c) -> std::optional<syntax::RefineOp> {
    using syntax::RefineOp;
    switch (c) {
      case PrimToken::T_trace: return RefineOp::Trace;
      case PrimToken::T_failure: return RefineOp::Failure;
      case PrimToken::T_failureDivergence: return RefineOp::FailureDivergence;
      case PrimToken::T_refusalTesting: return RefineOp::RefusalTesting;
      case PrimToken::T_refusalTestingDiv: return RefineOp::RefusalTestingDiv;
      case PrimToken::T_revivalTesting: return RefineOp::RevivalTesting;
      case PrimToken::T_revivalTestingDiv: return RefineOp::RevivalTestingDiv;
      case PrimToken::T_tauPriorityOp: return RefineOp::TauPriorityOp;
      default: return std::nullopt;
    }
  });
}

Reply<syntax::FormulaType> parseFormulaType(const St& s) {
  return classReader<syntax::FormulaType>(s, kUnexpectedToken, [](PrimToken c) -> std::optional<syntax::FormulaType> {
    if (c == PrimToken::T_LTL) return syntax::FormulaType::LTL;
    if (c == PrimToken::T_CTL) return syntax::FormulaType::CTL;
    return std::nullopt;
  });
}

Reply<std::string> parseFormulaText(const St& s) {
  if (s.atEnd() || s.next().tokenClass != PrimToken::L_String) return unexpectedNext<std::string>(s);
  std::optional<std::string> text = decodeFormulaString(s.next().tokenString);
  // An undecodable literal stops the program instead of failing the parse, so no further form is
  // tried. The dereference below relies on fatalError not returning.
  if (!text)
    support::fatalError("cannot decode the formula string " + std::string(s.next().tokenString) +
                        " at line " + std::to_string(s.next().tokenStart.alexLine) + ", column " +
                        std::to_string(s.next().tokenStart.alexCol));
  return consumeNext(s, std::move(*text));
}

// "[T=" is accepted here and by parseRefineOp, so a plain trace refinement first runs through the
// tau form until ":[" is missing. "[=" is known only to this reader.
Reply<syntax::TauRefineOp> parseTauRefineOp(const St& s) {
  return classReader<syntax::TauRefineOp>(s, kUnexpectedToken, [](PrimToken c) -> std::optional<syntax::TauRefineOp> {
    if (c == PrimToken::T_trace) return syntax::TauRefineOp::TauTrace;
    if (c == PrimToken::T_Refine) return syntax::TauRefineOp::TauRefine;
    return std::nullopt;
  });
}

Reply<syntax::FDRModels> parseFDRModel(const St& s) {
  using syntax::FDRModels;
  Seq q(s);
  auto t = q(anyToken);
  if (!t) return q.fail<FDRModels>();
  switch ((*t)->tokenClass) {
    case PrimToken::T_deterministic: return q.ok(FDRModels::Deterministic);
    case PrimToken::T_deadlock:
    case PrimToken::T_livelock: {
      // The model is chosen from the first word, but it is returned only once "free" has followed.
      const FDRModels m = (*t)->tokenClass == PrimToken::T_deadlock ? FDRModels::DeadlockFree : FDRModels::LivelockFree;
      if (!q(tokenOfClass(PrimToken::T_free))) return q.fail<FDRModels>();
      return q.ok(m);
    }
    default: return q.failWith<FDRModels>(kModusNotSupported);
  }
}

// Looks at the token before consuming it, unlike the readers built on anyToken. That lets many in
// modelCheckForm stop at the closing "]" and leave it for the next step.
Reply<syntax::FdrExt> parseFdrExt(const St& s) {
  if (!s.atEnd()) {
    switch (s.next().tokenClass) {
      case PrimToken::T_F: return consumeNext(s, syntax::FdrExt::F);
      case PrimToken::T_T: return consumeNext(s, syntax::FdrExt::T);
      case PrimToken::T_FD: return consumeNext(s, syntax::FdrExt::FD);
      default: break;
    }
  }
  return unexpectedNext<syntax::FdrExt>(s);
}

}  // namespace tarnik::parser
