#include "parser/patterns.h"

#include <optional>
#include <utility>

#include "parser/labeling.h"
#include "parser/literals.h"
#include "parser/primitives.h"

namespace tarnik::parser {

using lexer::PrimToken;
using syntax::LPattern;
using syntax::Pattern;

namespace {

const ErrorText kPattern{"pattern"};

// One infix level: items separated by `sep`. A single item is the result
// itself; two or more become one node K of the flat list, labelled after
// its elements and spanning from the level's first token.
template <class K, class Item>
Reply<LPattern> patternLevel(const St& s, Item item, PrimToken sep) {
  const lexer::Token& first = peekToken(s);
  Reply<std::vector<LPattern>> r = sepBy1(item, tokenOfClass(sep))(s);
  if (!r.ok) return r.template failureAs<LPattern>();
  std::vector<LPattern>& items = *r.value;
  if (items.size() == 1) return Reply<LPattern>{r.consumed, true, std::move(items.front()), std::move(r.st), std::move(r.err)};
  St t = std::move(r.st);
  syntax::SrcLoc loc = spanFrom(first, t.u);
  const std::int64_t id = takeNodeId(t.u);
  return Reply<LPattern>{r.consumed, true, LPattern{syntax::NodeId{id}, std::move(loc), Pattern{K{std::move(items)}}},
                         std::move(t), std::move(r.err)};
}

bool sameState(const St& a, const St& b) { return a.in == b.in && a.idx == b.idx && a.pos == b.pos && a.u == b.u; }

// The last outcome of parsePattern with the state it ran from. Parsers are
// pure functions of their state (tokens, position, PState), so a second run
// from an equal state yields an equal reply and can be answered from here.
class PatternMemo {
 public:
  Reply<LPattern> operator()(const St& s) {
    if (!key_ || !sameState(*key_, s)) {
      key_ = s;
      reply_ = parsePattern(s);
    }
    return reply_;
  }

 private:
  std::optional<St> key_;
  Reply<LPattern> reply_;
};

template <class K>
auto patternOf() {
  return [](auto&& x) { return Pattern{K{std::forward<decltype(x)>(x)}}; };
}

template <class K>
auto keywordPattern(PrimToken c) {
  return mkLabeledNode(map(tokenOfClass(c), [](Unit) { return Pattern{K{}}; }));
}

}  // namespace

Reply<LPattern> parsePattern(const St& s) { return label(kPattern, parsePatternBody)(s); }

Reply<LPattern> parsePatternBody(const St& s) { return patternLevel<syntax::Also>(s, parseDotPattern, PrimToken::T_atat); }

Reply<LPattern> parseDotPattern(const St& s) { return patternLevel<syntax::DotPat>(s, parseAppendPattern, PrimToken::T_dot); }

Reply<LPattern> parseAppendPattern(const St& s) {
  return patternLevel<syntax::Append>(s, parsePatternAtom, PrimToken::T_hat);
}

Reply<LPattern> parsePatternAtom(const St& s) {
  DepthGuard nesting(s);
  // The parenthesised pattern (1) is tried before the tuple (6), and both
  // read "(" and then a pattern from the same state; the tuple takes that
  // first pattern from the memo instead of reading it again, which would
  // double the work at every level of nesting.
  PatternMemo firstInParens;
  auto inner = [&firstInParens](const St& t) { return firstInParens(t); };
  const auto open = tokenOfClass(PrimToken::T_openParen);
  const auto close = tokenOfClass(PrimToken::T_closeParen);
  const auto comma = tokenOfClass(PrimToken::T_comma);

  auto parenthesised = attempt(between(open, close, inner));
  auto integer = mkLabeledNodeWith(patternOf<syntax::IntPat>(), parseIntegerLiteral);
  auto variable = mkLabeledNodeWith(patternOf<syntax::VarPat>(), parseLabeledIdent);
  auto tuple = mkLabeledNodeWith(patternOf<syntax::TuplePat>(), between(open, close, sepBy(inner, comma)));
  auto list = mkLabeledNodeWith(patternOf<syntax::ListEnumPat>(),
                                between(tokenOfClass(PrimToken::T_lt), tokenOfClass(PrimToken::T_gt), parsePatternList));
  auto singleSet = attempt(mkLabeledNodeWith(
      patternOf<syntax::SingleSetPat>(),
      between(tokenOfClass(PrimToken::T_openBrace), tokenOfClass(PrimToken::T_closeBrace), parsePattern)));
  auto emptySet = mkLabeledNode(map(then(tokenOfClass(PrimToken::T_openBrace), tokenOfClass(PrimToken::T_closeBrace)),
                                    [](Unit) { return Pattern{syntax::EmptySetPat{}}; }));
  auto builtIn = [](const St& t) { return builtInNotAllowed(t).failureAs<LPattern>(); };

  auto truePat = keywordPattern<syntax::TruePat>(PrimToken::T_true);
  auto falsePat = keywordPattern<syntax::FalsePat>(PrimToken::T_false);
  auto wildcard = keywordPattern<syntax::WildCard>(PrimToken::T_underscore);

  // Each alternative begins by matching one token class, so at a token of
  // such a class every alternative before the first one that can consume it
  // fails without consuming, and an alternative that consumes replaces
  // their errors entirely; the label does not touch a consumed outcome.
  // Going straight to that alternative therefore gives the same outcome.
  // Only a token that starts no pattern needs the whole chain, for the
  // merged error of all eleven.
  if (!s.atEnd()) {
    switch (s.next().tokenClass) {
      case PrimToken::T_openParen: return alt(parenthesised, tuple)(s);
      case PrimToken::T_true: return truePat(s);
      case PrimToken::T_false: return falsePat(s);
      case PrimToken::T_minus:
      case PrimToken::L_Integer: return integer(s);
      case PrimToken::L_Ident: return variable(s);
      case PrimToken::T_lt: return list(s);
      case PrimToken::T_openBrace: return alt(singleSet, emptySet)(s);
      case PrimToken::T_underscore: return wildcard(s);
      case PrimToken::T_CHAOS: return builtIn(s);
      default: break;
    }
  }
  return label(kPattern, choice(parenthesised, truePat, falsePat, integer, variable, tuple, list, singleSet, emptySet,
                                wildcard, builtIn))(s);
}

Reply<std::vector<LPattern>> parsePatternList(const St& s) {
  return sepBy(parsePattern, tokenOfClass(PrimToken::T_comma))(s);
}

Reply<std::vector<LPattern>> parseParenPatternList(const St& s) {
  return between(tokenOfClass(PrimToken::T_openParen), tokenOfClass(PrimToken::T_closeParen), parsePatternList)(s);
}

}  // namespace tarnik::parser
