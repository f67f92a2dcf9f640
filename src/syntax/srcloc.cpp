/*
 * Builds source locations from tokens and answers where a location starts and ends. The line,
 * column and offset getters try the alternatives in turn: a location with tokens answers from its
 * first or last token, a FixedLoc from its stored numbers, and the rest end in fatalError.
 * srcLocFromTo and srcLocBetween combine two locations through these getters, so they fail where a
 * getter fails, but NoLocation on either side simply gives NoLocation.
 */
#include "syntax/srcloc.h"

#include <string>

#include "support/fatal.h"

namespace tarnik::syntax {

namespace {

// The token a location starts or ends at, or null for the alternatives
// without tokens.
const Token* startTokenOf(const SrcLoc& l) {
  if (auto* s = std::get_if<TokSpan>(&l.alt)) return &s->first();
  if (auto* p = std::get_if<TokPos>(&l.alt)) return &p->tok();
  return nullptr;
}

const Token* endTokenOf(const SrcLoc& l) {
  if (auto* s = std::get_if<TokSpan>(&l.alt)) return &s->last();
  if (auto* p = std::get_if<TokPos>(&l.alt)) return &p->tok();
  return nullptr;
}

const FixedLoc* fixedOf(const SrcLoc& l) { return std::get_if<FixedLoc>(&l.alt); }

bool isNoLocation(const SrcLoc& l) { return std::holds_alternative<NoLocation>(l.alt); }

// Widened before adding, so the sum is made in 64 bits. The result lies just past the token:
// position 10 and length 3 give 13.
std::int64_t endOffsetOf(const Token& t) {
  return std::int64_t{t.tokenStart.alexPos} + t.tokenLen;
}

// A number of a fixed location; every one comes from token positions.
std::int32_t narrow(std::int64_t n) { return static_cast<std::int32_t>(n); }

// The reference points into l, so l must outlive it. The field name serves only the message for a
// location that is not a FixedLoc.
const FixedLoc& fixedField(const SrcLoc& l, const char* field) {
  if (const FixedLoc* f = fixedOf(l)) return *f;
  support::fatalError(std::string("No match in record selector ") + field);
}

}  // namespace

SrcLoc mkTokPos(const Token& t) { return SrcLoc{TokPos{t}}; }

SrcLoc mkTokSpan(const Token& first, const Token& last) { return SrcLoc{TokSpan{first, last}}; }

AlexPosn computeEndPos(const Token& t) {
  // What moving over every character gives: one position per character (a
  // UTF-8 continuation byte is none), and after the last line feed the
  // column counts on from 1.
  AlexPosn p = t.tokenStart;
  std::int32_t chars = 0;
  std::int32_t afterLineFeed = 0;
  bool lineFeed = false;
  for (unsigned char c : t.tokenString) {
    if ((c & 0xC0) == 0x80) continue;
    ++chars;
    if (c == '\n') {
      ++p.alexLine;
      lineFeed = true;
      // Restarted at each line feed, so that only the characters after the last one count towards
      // the column.
      afterLineFeed = 0;
    } else {
      ++afterLineFeed;
    }
  }
  p.alexPos += chars;
  p.alexCol = lineFeed ? 1 + afterLineFeed : p.alexCol + afterLineFeed;
  return p;
}

const Token& getStartToken(const SrcLoc& l) {
  if (const Token* t = startTokenOf(l)) return *t;
  support::fatalError("SrcLoc: no startToken available");
}

const Token& getEndToken(const SrcLoc& l) {
  if (const Token* t = endTokenOf(l)) return *t;
  support::fatalError("SrcLoc: no endToken available");
}

// The alternatives that hold bare ids are asked first, as startTokenOf finds no token in them. A
// FixedLoc has neither token nor id and ends in fatalError.
TokenId getStartTokenId(const SrcLoc& l) {
  if (auto* p = std::get_if<TokIdPos>(&l.alt)) return p->tokId;
  if (auto* s = std::get_if<TokIdSpan>(&l.alt)) return s->firstId;
  if (const Token* t = startTokenOf(l)) return t->tokenId;
  support::fatalError("no startTokenId available");
}

TokenId getEndTokenId(const SrcLoc& l) {
  if (auto* p = std::get_if<TokIdPos>(&l.alt)) return p->tokId;
  if (auto* s = std::get_if<TokIdSpan>(&l.alt)) return s->lastId;
  if (const Token* t = endTokenOf(l)) return t->tokenId;
  support::fatalError("no endTokenId available");
}

std::int64_t getStartLine(const SrcLoc& l) {
  if (const Token* t = startTokenOf(l)) return t->tokenStart.alexLine;
  if (const FixedLoc* f = fixedOf(l)) return f->fixedStartLine;
  support::fatalError("no SrcLine Availabel");
}

std::int64_t getStartCol(const SrcLoc& l) {
  if (const Token* t = startTokenOf(l)) return t->tokenStart.alexCol;
  if (const FixedLoc* f = fixedOf(l)) return f->fixedStartCol;
  support::fatalError("no SrcCol Availabel");
}

std::int64_t getStartOffset(const SrcLoc& l) {
  if (const Token* t = startTokenOf(l)) return t->tokenStart.alexPos;
  if (const FixedLoc* f = fixedOf(l)) return f->fixedStartOffset;
  support::fatalError("no SrcOffset available");
}

// A token stores only where it starts, so its end line is computed from its text: a token
// containing line feeds ends on a later line.
std::int64_t getEndLine(const SrcLoc& l) {
  if (const Token* t = endTokenOf(l)) return computeEndPos(*t).alexLine;
  if (const FixedLoc* f = fixedOf(l)) return f->fixedEndLine;
  support::fatalError("no SrcLine available");
}

std::int64_t getEndCol(const SrcLoc& l) {
  if (const Token* t = endTokenOf(l)) return computeEndPos(*t).alexCol;
  if (const FixedLoc* f = fixedOf(l)) return f->fixedEndCol;
  support::fatalError("no SrcCol available");
}

std::int64_t getEndOffset(const SrcLoc& l) {
  // Relies on tokenLen and does not scan the text, unlike the end line and column.
  if (const Token* t = endTokenOf(l)) return endOffsetOf(*t);
  if (const FixedLoc* f = fixedOf(l)) return f->fixedEndOffset;
  support::fatalError("no SrcOffset available");
}

std::int64_t getTokenLen(const SrcLoc& l) {
  if (auto* p = std::get_if<TokPos>(&l.alt)) return p->tok().tokenLen;
  // A span's length includes whatever lies between its tokens: a first token at 10 and a last one
  // at 20 with length 4 give 14, whatever the first token's length.
  if (auto* s = std::get_if<TokSpan>(&l.alt))
    return endOffsetOf(s->last()) - s->first().tokenStart.alexPos;
  if (const FixedLoc* f = fixedOf(l)) return f->fixedLen;
  support::fatalError("getTokenLen : info not available");
}

SrcLoc srcLocFromTo(const SrcLoc& a, const SrcLoc& b) {
  if (isNoLocation(a) || isNoLocation(b)) return SrcLoc{NoLocation{}};
  auto* sa = std::get_if<TokSpan>(&a.alt);
  auto* sb = std::get_if<TokSpan>(&b.alt);
  // Two spans keep their tokens, so the result can still answer getStartToken and getEndTokenId.
  // Other pairs, even two TokPos, become a FixedLoc, which has numbers only.
  if (sa && sb) return SrcLoc{TokSpan{sa->first(), sb->last()}};
  // Each number in field order, so the first failing getter names the fault.
  FixedLoc f;
  f.fixedStartLine = narrow(getStartLine(a));
  f.fixedStartCol = narrow(getStartCol(a));
  f.fixedStartOffset = narrow(getStartOffset(a));
  f.fixedLen = narrow(getEndOffset(b) - f.fixedStartOffset);
  f.fixedEndLine = narrow(getEndLine(b));
  f.fixedEndCol = narrow(getEndCol(b));
  f.fixedEndOffset = narrow(getEndOffset(b));
  return SrcLoc{f};
}

SrcLoc srcLocBetween(const SrcLoc& a, const SrcLoc& b) {
  if (isNoLocation(a) || isNoLocation(b)) return SrcLoc{NoLocation{}};
  FixedLoc f;
  f.fixedStartLine = narrow(getEndLine(a));
  f.fixedStartCol = narrow(getEndCol(a) + 1);
  // The gap runs from the end of a to the start of b: a at offset 10 with length 3 and b at 20
  // give start 13, length 7 and end 20. Where b follows directly, the length is 0.
  f.fixedStartOffset = narrow(getStartOffset(a) + getTokenLen(a));
  const std::int64_t endOffset = getStartOffset(b);
  f.fixedLen = narrow(endOffset - f.fixedStartOffset);
  f.fixedEndLine = narrow(getStartLine(b));
  f.fixedEndCol = narrow(getStartCol(b) - 1);
  f.fixedEndOffset = narrow(endOffset);
  return SrcLoc{f};
}

// Unlike getStartLine, this selector and those below accept nothing but a FixedLoc: a location
// with tokens ends in fatalError here, although its line could be computed.
std::int64_t fixedStartLine(const SrcLoc& l) {
  return fixedField(l, "fixedStartLine").fixedStartLine;
}
std::int64_t fixedStartCol(const SrcLoc& l) { return fixedField(l, "fixedStartCol").fixedStartCol; }
std::int64_t fixedStartOffset(const SrcLoc& l) {
  return fixedField(l, "fixedStartOffset").fixedStartOffset;
}
std::int64_t fixedLen(const SrcLoc& l) { return fixedField(l, "fixedLen").fixedLen; }
std::int64_t fixedEndLine(const SrcLoc& l) { return fixedField(l, "fixedEndLine").fixedEndLine; }
std::int64_t fixedEndCol(const SrcLoc& l) { return fixedField(l, "fixedEndCol").fixedEndCol; }
std::int64_t fixedEndOffset(const SrcLoc& l) {
  return fixedField(l, "fixedEndOffset").fixedEndOffset;
}

}  // namespace tarnik::syntax
