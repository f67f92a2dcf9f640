// The parser's entry points: a complete token list (includes spliced in)
// becomes a Module, or a ParseError naming the last token matched.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "lexer/token.h"
#include "parser/parse_error.h"
#include "syntax/ast.h"

namespace tarnik::parser {

using ParseResult = std::variant<ParseError, syntax::Module<syntax::FromParser>>;

// Filters the tokens, parses the module with node ids from 0 and token-span
// locations. `name` is the source name; no result shows it. The result's
// locations (and the tokens of an error) refer to the elements of
// `tokens`, which must stay where they are as long as the result is used.
ParseResult parse(const std::string& name, const lexer::TokenVector& tokens);
// The same with every labelled node at NoLocation (moduleSrcLoc and the
// comment locations keep theirs).
ParseResult parseWithoutSrcLoc(const std::string& name, const lexer::TokenVector& tokens);

}  // namespace tarnik::parser
