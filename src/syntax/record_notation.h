// Record notation: the one text form of tree values, tokens, positions and
// locations, used wherever a whole value is written into a message or an
// attribute (error reports, internal errors, the XML bindingSide).
//
//   an alternative without fields       its name                 NoLocation
//   positional fields                   name, then " " and each field at
//                                       argument level           UIdent (UniqueIdent {...})
//   a record                            Name {f = v, g = w}, fields at top level
//   at argument level                   parentheses around an alternative
//                                       with fields and around a negative number
//   numbers                             decimal, leading "-"
//   texts                               support::stringLiteral
//   lists, pairs                        [a,b]  (a,b)
//   optional values                     Nothing, Just x (x at argument level)
//   truth values                        True, False
//   maps (FreeNames)                    fromList [(k,v),...]
//
// Every overload writes its value at top level. tokenSentinel writes with its
// class L_EOF and its empty text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "lexer/token.h"
#include "syntax/ast.h"

namespace tarnik::syntax {

// The types with a record notation of their own.
#define TK_RECORD_NOTATION_TYPES(X)                                                          \
  X(lexer::Token)                                                                            \
  X(lexer::TokenId)                                                                          \
  X(lexer::AlexPosn)                                                                         \
  X(lexer::LexError)                                                                         \
  X(SrcLoc)                                                                                  \
  X(NodeId)                                                                                  \
  X(UniqueIdent)                                                                             \
  X(FreeNames)                                                                               \
  X(Ident)                                                                                   \
  X(LIdent)                                                                                  \
  X(Decl)                                                                                    \
  X(LDecl)                                                                                   \
  X(FunCase)                                                                                 \
  X(Constructor)                                                                             \
  X(TypeDef)                                                                                 \
  X(NATuples)                                                                                \
  X(AssertDecl)                                                                              \
  X(LAssertDecl)                                                                             \
  X(Exp)                                                                                     \
  X(LExp)                                                                                    \
  X(BuiltIn)                                                                                 \
  X(Range)                                                                                   \
  X(CompGen)                                                                                 \
  X(CommField)                                                                               \
  X(LinkList)                                                                                \
  X(Link)                                                                                    \
  X(Rename)                                                                                  \
  X(Pattern)                                                                                 \
  X(LPattern)                                                                                \
  X(Selector)                                                                                \
  X(Comment)                                                                                 \
  X(Module<FromParser>)                                                                      \
  X(Module<FromRenaming>)

#define TK_DECLARE_RECORD_NOTATION(T) std::string recordNotation(const T& v);
TK_RECORD_NOTATION_TYPES(TK_DECLARE_RECORD_NOTATION)
#undef TK_DECLARE_RECORD_NOTATION

// A text as a quoted literal (the same as support::stringLiteral).
std::string recordNotation(std::string_view text);

// Builds the record notation of a record of another stage, such as
// ParseError or RenameError, from the record notations of its fields:
// recordText("RenameError", {{"renameErrorMsg", recordNotation(msg)}, ...}).
struct RecordField {
  std::string_view label;
  std::string value;  // already in record notation, at top level
};
std::string recordText(std::string_view name, std::initializer_list<RecordField> fields);

}  // namespace tarnik::syntax
