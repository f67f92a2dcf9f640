#include "driver/pipeline.h"

#include "support/text_file.h"

namespace tarnik::driver {

lexer::TokenList eitherToExc(lexer::LexResult result) { return lexer::tokensOrThrow(std::move(result)); }

syntax::Module<syntax::FromParser> eitherToExc(parser::ParseResult result) {
  if (auto* error = std::get_if<parser::ParseError>(&result)) throw parser::ParseException(std::move(*error));
  return std::get<syntax::Module<syntax::FromParser>>(std::move(result));
}

lexer::TokenList lexFile(const std::string& path) {
  std::string text = support::readTextFile(path);
  return eitherToExc(lexer::lexInclude(path, std::move(text)));
}

ParsedModule parseNamedString(const std::string& name, std::string text) {
  lexer::TokenList tokens = eitherToExc(lexer::lexInclude(name, std::move(text)));
  syntax::Module<syntax::FromParser> module = eitherToExc(parser::parse(name, tokens.tokens));
  return ParsedModule{std::move(tokens), std::move(module)};
}

ParsedModule parseFile(const std::string& path) { return parseNamedString(path, support::readTextFile(path)); }

ParsedModule parseString(std::string text) { return parseNamedString("no-file-name", std::move(text)); }

}  // namespace tarnik::driver
