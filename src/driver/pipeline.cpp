/*
 * Chains reading, lexing, parsing and renaming, turning each stage's error value into an
 * exception, so that a later stage runs only on a good result. Parsing a file is parsing a named
 * string whose text was read first. The token list travels with the module made from it, since the
 * module refers to those tokens.
 */
#include "driver/pipeline.h"

#include <time.h>

#include <cstdint>

#include "support/output_file.h"

namespace tarnik::driver {

namespace {

// The limit here covers the named file itself; lexInclude applies its own to included files only,
// so callers pass it to both.
std::string readSourceOrThrow(const std::string& path, std::size_t limit) {
  auto text = lexer::readSource(path, limit);
  if (auto* e = std::get_if<lexer::LexError>(&text)) throw lexer::LexException(std::move(*e));
  return std::get<std::string>(std::move(text));
}

}  // namespace

lexer::TokenList eitherToExc(lexer::LexResult result) { return lexer::tokensOrThrow(std::move(result)); }

syntax::Module<syntax::FromParser> eitherToExc(parser::ParseResult result) {
  if (auto* error = std::get_if<parser::ParseError>(&result)) throw parser::ParseException(std::move(*error));
  return std::get<syntax::Module<syntax::FromParser>>(std::move(result));
}

rename::Renamed eitherToExc(rename::RenameResult result) {
  if (auto* error = std::get_if<rename::RenameError>(&result)) throw rename::RenameException(std::move(*error));
  return std::get<rename::Renamed>(std::move(result));
}

lexer::TokenList lexFile(const std::string& path, std::size_t limit) {
  std::string text = readSourceOrThrow(path, limit);
  return eitherToExc(lexer::lexInclude(path, std::move(text), limit));
}

ParsedModule parseNamedString(const std::string& name, std::string text, std::size_t limit) {
  lexer::TokenList tokens = eitherToExc(lexer::lexInclude(name, std::move(text), limit));
  syntax::Module<syntax::FromParser> module = eitherToExc(parser::parse(name, tokens.tokens));
  return ParsedModule{std::move(tokens), std::move(module)};
}

ParsedModule parseFile(const std::string& path, std::size_t limit) {
  return parseNamedString(path, readSourceOrThrow(path, limit), limit);
}

// The name has no directory part, so a relative include such as "a.inc" stays "a.inc" and is
// looked up from the working directory.
ParsedModule parseString(std::string text) { return parseNamedString("no-file-name", std::move(text)); }

namespace {

// The process's CPU time in nanoseconds.
std::int64_t cpuTime() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Division drops the fraction, so the parts need not add up to the total: three stages of 1.6 ms
// print 1ms each and 4ms in total.
std::string milliseconds(std::int64_t from, std::int64_t to) { return std::to_string((to - from) / 1000000) + "ms"; }

}  // namespace

BenchmarkedModules benchmarkFrontend(const std::string& path) {
  std::string text = readSourceOrThrow(path, support::kMaxSourceBytes);
  support::writeStandardStream(1, "Reading File " + path + "\n");
  // The clock starts after the source is read; reading included files still counts, as part of
  // lexing.
  const std::int64_t t0 = cpuTime();
  lexer::TokenList tokens = eitherToExc(lexer::lexInclude(path, std::move(text)));
  const std::int64_t t1 = cpuTime();
  syntax::Module<syntax::FromParser> module = eitherToExc(parser::parse(path, tokens.tokens));
  const std::int64_t t2 = cpuTime();
  // Passed without a move, since the parsed module is returned beside its renaming.
  syntax::Module<syntax::FromRenaming> renamed = eitherToExc(rename::renameModule(module)).module;
  const std::int64_t t3 = cpuTime();
  support::writeStandardStream(1, "Parsing OK\nlextime : " + milliseconds(t0, t1) + "\nparsetime : " + milliseconds(t1, t2) +
                                      "\nrenamingtime : " + milliseconds(t2, t3) + "\ntotal : " + milliseconds(t0, t3) + "\n");
  return BenchmarkedModules{ParsedModule{std::move(tokens), std::move(module)}, std::move(renamed)};
}

}  // namespace tarnik::driver
