// Bindings (function clauses and pattern bindings) and the keyword
// declarations: transparent, datatype, subtype, nametype, channel, print,
// with the type expressions they contain.
#pragma once

#include <vector>

#include "parser/facility.h"
#include "syntax/ast.h"

namespace tarnik::parser {

// funBind ::= labeledIdent parenPatternList+ "=" exp     backtracks as a whole
// One FunCase per clause; the node is located at the name.
Reply<syntax::LDecl> parseFunBind(const St& s);
// patBind ::= pattern "=" exp
Reply<syntax::LDecl> parsePatBind(const St& s);
// binding ::= funBind | patBind
Reply<syntax::LDecl> parseBinding(const St& s);

// typeComponent ::= "(" coreExp ("," coreExp)* ")" | coreExp
Reply<syntax::LNATuples> parseTypeComponent(const St& s);
// typeDef ::= typeComponent ("." typeComponent)*
Reply<syntax::LTypeDef> parseTypeDef(const St& s);
// channelType ::= ":" typeDef
Reply<syntax::LTypeDef> parseChannelType(const St& s);
// constructorType ::= "." typeDef                          backtracks as a whole
Reply<syntax::LTypeDef> parseConstructorType(const St& s);
// constructor ::= labeledIdent [constructorType]
Reply<syntax::LConstructor> parseConstructor(const St& s);

// transparent ::= "transparent" labeledIdent ("," labeledIdent)*
Reply<syntax::LDecl> parseTransparent(const St& s);
// dataType ::= "datatype" labeledIdent "=" constructor ("|" constructor)*
Reply<syntax::LDecl> parseDataType(const St& s);
// subType ::= "subtype" labeledIdent "=" constructor ("|" constructor)*
Reply<syntax::LDecl> parseSubType(const St& s);
// nameType ::= "nametype" labeledIdent "=" typeDef
Reply<syntax::LDecl> parseNameType(const St& s);
// channel ::= "channel" labeledIdent ("," labeledIdent)* [channelType]
Reply<syntax::LDecl> parseChannel(const St& s);
// print ::= "print" exp
Reply<syntax::LDecl> parsePrint(const St& s);

}  // namespace tarnik::parser
