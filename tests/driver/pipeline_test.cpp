/*
 * Runs the lexing, parsing and renaming entry points over small fixture specifications and checks
 * which exception type each failure raises, what the typed handlers catch and what they let pass.
 * A source goes through reading, lexing, parsing and renaming in that order, so a fixture broken
 * for one stage never shows a later stage's error. Several tests capture stdout or stderr; a
 * capture has to be collected before the next one of the same stream starts. The last tests feed
 * sources that never end and expect a prompt, exact error report.
 */
#include "driver/pipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <type_traits>

#include "driver/exception_handler.h"
#include "driver/run_tarnik.h"
#include "support/big_stack.h"
#include "support/fed_pipe.h"
#include "support/text_file.h"

namespace tarnik::driver {
namespace {

std::string fixture(const char* name) {
  return std::string(TARNIK_FIXTURES) + "/driver/pipeline/" + name;
}

TEST(Pipeline, LexFileRaisesEachFailureAsItsOwnKind) {
  EXPECT_FALSE(lexFile(fixture("good.csp")).tokens.empty());
  EXPECT_THROW(lexFile(fixture("lex-error.csp")), lexer::LexException);
  EXPECT_THROW(lexFile(fixture("missing.csp")), support::IoError);
}

TEST(Pipeline, HandleLexErrorCatchesOnlyLexErrors) {
  const auto lineOfError = [](const lexer::LexError& e) { return e.lexEPos.alexLine; };
  // The handler's result replaces the action's: lexFile throws before tokens[0] is touched, and
  // the error's line, 2, comes back from the whole call.
  EXPECT_EQ(handleLexError(lineOfError, [] { return lexFile(fixture("lex-error.csp")).tokens[0].tokenLen; }), 2);
  EXPECT_EQ(handleLexError(lineOfError, [] { return 5; }), 5);
  bool called = false;
  // A missing file raises IoError, which must pass through without the handler running. The action
  // casts its size to int so that it agrees with the handler's int 0.
  EXPECT_THROW(handleLexError([&](const lexer::LexError&) { called = true; return 0; },
                              [] { return static_cast<int>(lexFile(fixture("missing.csp")).tokens.size()); }),
               support::IoError);
  EXPECT_FALSE(called);
}

TEST(Pipeline, ParseFileRaisesTheFirstStagesError) {
  EXPECT_THROW(parseFile(fixture("missing.csp")), support::IoError);
  // parseFile lexes first, so bad tokens surface as a LexException and not as a syntax error.
  EXPECT_THROW(parseFile(fixture("lex-error.csp")), lexer::LexException);
  try {
    parseFile(fixture("parse-error.csp"));
    FAIL() << "no syntax error";
  } catch (const parser::ParseException& e) {
    EXPECT_EQ(e.err.parseErrorPos.alexLine, 2);
  }
}

// The module's locations refer to the tokens of the parse; the parsed
// module keeps them (and their texts) alive, also when it is moved.
TEST(Pipeline, ParsedModuleKeepsItsTokensAlive) {
  // A copy would refer to the original's tokens.
  static_assert(!std::is_copy_constructible_v<ParsedModule> && !std::is_copy_assignable_v<ParsedModule>);
  // Held on the heap so that the moved-from object can be destroyed before the checks. Locations
  // that pointed into it, and not into storage handed on by the move, would dangle from then on.
  auto held = std::make_unique<ParsedModule>(parseFile(fixture("good.csp")));
  const ParsedModule parsed = std::move(*held);
  held.reset();
  ASSERT_EQ(parsed.module.moduleDecls.size(), 2u);
  // get_if gives null if the location holds another alternative, hence the check before the span
  // is used.
  const auto* span = std::get_if<syntax::TokSpan>(&parsed.module.moduleSrcLoc.alt);
  ASSERT_NE(span, nullptr);
  EXPECT_EQ(span->first().tokenString, "channel");
  EXPECT_EQ(span->last().tokenString, "STOP");
  EXPECT_EQ(syntax::getStartLine(parsed.module.moduleDecls.back().srcLoc()), 2);
}

TEST(Pipeline, ParseStringResolvesIncludesAsAFileNamedNoFileName) {
  EXPECT_TRUE(parseString("").module.moduleDecls.empty());
  EXPECT_EQ(parseString("channel a\nP = a -> STOP\n").module.moduleDecls.size(), 2u);
  try {
    // Includes are resolved for a string too, so the absent file raises IoError. The message gives
    // the name as the include line writes it, with no directory in front.
    parseString("include \"absent-include.csp\"\n");
    FAIL() << "no I/O failure";
  } catch (const support::IoError& e) {
    EXPECT_EQ(std::string(e.what()), "absent-include.csp: openFile: does not exist (No such file or directory)");
  }
}

TEST(Pipeline, TypedHandlersCatchOnlyTheirKind) {
  bool called = false;
  const auto onParseError = [&](const parser::ParseError&) {
    called = true;
    return std::size_t{0};
  };
  // This call has to come before the one that does reach the handler, because `called` is not
  // reset between them.
  EXPECT_THROW(handleParseError(onParseError, [] { return parseFile(fixture("lex-error.csp")).module.moduleDecls.size(); }),
               lexer::LexException);
  EXPECT_FALSE(called);
  EXPECT_EQ(handleParseError(onParseError, [] { return parseFile(fixture("parse-error.csp")).module.moduleDecls.size(); }),
            0u);
  EXPECT_TRUE(called);
}

TEST(Pipeline, HandleRenameErrorCatchesOnlyRenameErrors) {
  // Builds an action for handleRenameError. `name` is captured by value because the parameter is
  // gone by the time the inner lambda runs.
  const auto renamed = [](const char* name) {
    return [name] {
      const ParsedModule parsed = parseFile(fixture(name));
      // Renaming returns its error as a value from the large stack, and eitherToExc throws it only
      // afterwards, on the caller's stack. Just the count leaves the lambda, so nothing outlives
      // `parsed`.
      return eitherToExc(support::withLargeStack([&] { return rename::renameModule(parsed.module); }))
          .module.moduleDecls.size();
    };
  };
  const auto onRenameError = [](const rename::RenameError& e) {
    EXPECT_EQ(e.renameErrorMsg, "Unbound Identifier :Q");
    return std::size_t{0};
  };
  EXPECT_EQ(handleRenameError(onRenameError, renamed("good.csp")), 2u);
  // The 0 can only come from the handler, as a module that renames gives its declaration count,
  // like the 2 above.
  EXPECT_EQ(handleRenameError(onRenameError, renamed("rename-error.csp")), 0u);
  EXPECT_THROW(handleRenameError(onRenameError, renamed("parse-error.csp")), parser::ParseException);
}

// Six lines on success: the file, "Parsing OK" and the four times; the
// total is never less than the renaming time.
TEST(Pipeline, BenchmarkFrontendTimesTheThreeStages) {
  ::testing::internal::CaptureStdout();
  const BenchmarkedModules m = support::withLargeStack([] { return benchmarkFrontend(fixture("good.csp")); });
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(m.parsed.module.moduleDecls.size(), 2u);
  // Fatal on a mismatch, since the next check indexes the first declaration. There std::get throws
  // unless that declaration is a Channel.
  ASSERT_EQ(m.renamed.moduleDecls.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<syntax::UIdent>(
      std::get<syntax::Channel>(m.renamed.moduleDecls[0].unLabel().alt).names[0].unLabel().alt));
  std::istringstream lines(out);
  std::vector<std::string> got;
  // getline drops the line ends, and the final newline adds no empty entry, so six printed lines
  // give exactly six strings.
  for (std::string l; std::getline(lines, l);) got.push_back(l);
  ASSERT_EQ(got.size(), 6u) << out;
  EXPECT_EQ(got[0], "Reading File " + fixture("good.csp"));
  EXPECT_EQ(got[1], "Parsing OK");
  const char* labels[] = {"lextime : ", "parsetime : ", "renamingtime : ", "total : "};
  std::vector<long> ms;
  for (int i = 0; i < 4; ++i) {
    // rfind with position 0 can match only at the start, so a result of 0 means the line begins
    // with the label.
    ASSERT_EQ(got[2 + i].rfind(labels[i], 0), 0u) << got[2 + i];
    // For "lextime : 12ms" this leaves "12ms". Three characters are the least possible, one digit
    // and the unit, and cutting two off the end leaves "12" for stol.
    const std::string number = got[2 + i].substr(std::string(labels[i]).size());
    ASSERT_GE(number.size(), 3u);
    EXPECT_EQ(number.substr(number.size() - 2), "ms");
    ms.push_back(std::stol(number.substr(0, number.size() - 2)));
  }
  EXPECT_GE(ms[3], ms[2]);
}

TEST(Pipeline, BenchmarkFrontendWritesOnlyTheFileBeforeAnError) {
  for (const char* name : {"rename-error.csp", "parse-error.csp"}) {
    ::testing::internal::CaptureStdout();
    bool raised = false;
    try {
      support::withLargeStack([&] { return benchmarkFrontend(fixture(name)); });
    } catch (const rename::RenameException&) {
      // True only if the exception type belongs to this fixture, so a parse error from the rename
      // fixture, or no exception, fails the check below.
      raised = std::string(name) == "rename-error.csp";
    } catch (const parser::ParseException&) {
      raised = std::string(name) == "parse-error.csp";
    }
    EXPECT_TRUE(raised) << name;
    // An exact match: "Parsing OK" must be absent even for the rename fixture, which does parse.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Reading File " + fixture(name) + "\n");
  }
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(benchmarkFrontend(fixture("missing.csp")), support::IoError);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

struct Reported {
  std::string err;
  int status = 0;
};

// What the program reports when `action` raises, and its exit status.
template <class Action>
Reported reportOf(Action action) {
  ::testing::internal::CaptureStderr();
  // The status stays 0 unless handleException throws an ExitRequest.
  Reported r;
  try {
    handleException(action);
  } catch (const ExitRequest& e) {
    r.status = e.status;
  }
  // Collected after the catch, so the capture ends whether or not an exit was requested.
  r.err = ::testing::internal::GetCapturedStderr();
  return r;
}

// A source or an included file that never ends is read only up to the limit
// (small here) and is the lexical error of a text too large for the lexer.
TEST(Pipeline, AnEndlessSourceOrIncludeStopsAtTheLimit) {
  constexpr std::size_t kLimit = 1 << 20;
  std::string lines;
  // 1000 lines of 9 bytes make 9000 bytes, far below the limit of 1048576, so the pipe has to keep
  // feeding before the limit is met.
  for (int i = 0; i < 1000; ++i) lines += "P = STOP\n";
  testing::FedPipe pipe(lines, testing::FedPipe::Feed::endless);
  testing::TempDir dir;
  const std::string includesZero = (dir.path() / "zero.csp").string();
  const std::string includesPipe = (dir.path() / "pipe.csp").string();
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // parsed.
  std::ofstream(includesZero) << "P = STOP\ninclude \"/dev/zero\"\n";
  std::ofstream(includesPipe) << "include \"" << pipe.path() << "\"\n";
  // Each row pairs the source to parse with the file the message must name: for an include, the
  // included file and not the one that includes it.
  const std::pair<std::string, std::string> rows[] = {
      {"/dev/zero", "/dev/zero"},
      {includesZero, "/dev/zero"},
      {pipe.path(), pipe.path()},
      {includesPipe, pipe.path()},
  };
  for (const auto& [source, endless] : rows) {
    const auto start = std::chrono::steady_clock::now();
    const Reported r = reportOf([&] { parseFile(source, kLimit); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << source;
    EXPECT_EQ(r.err, "lexError\nLine: 1 Col: 1\nInput too large: " + endless + "\n") << source;
    EXPECT_EQ(r.status, 1) << source;
  }
  EXPECT_EQ(reportOf([&] { lexFile(includesZero, kLimit); }).err, "lexError\nLine: 1 Col: 1\nInput too large: /dev/zero\n");
}

// A source or an included file that goes on behind bytes it cannot decode
// ends there with the decoding error, rather than at the limit, in UTF-8
// and in ASCII.
TEST(Pipeline, AnEndlessSourceOrIncludeStopsAtAnUndecodableByte) {
  constexpr std::size_t kLimit = std::size_t{16} << 20;
  // 0xC2 opens a two-byte UTF-8 sequence that 0xFF cannot continue, and both bytes lie outside
  // ASCII, so the text is invalid in either locale.
  const std::vector<std::string> pieces{"P = STOP\n\xC2\xFF\n", "P = STOP\n"};
  // Copied into a string because later setlocale calls may overwrite the buffer the pointer refers
  // to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C.UTF-8", "C"}) {
    ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr);
    testing::FedPipe source(pieces, testing::FedPipe::Feed::endless);
    testing::FedPipe included(pieces, testing::FedPipe::Feed::endless);
    testing::TempDir dir;
    const std::string includes = (dir.path() / "includes.csp").string();
    std::ofstream(includes) << "Q = STOP\ninclude \"" << included.path() << "\"\n";
    const std::pair<std::string, std::string> rows[] = {{source.path(), source.path()}, {includes, included.path()}};
    for (const auto& [path, bad] : rows) {
      const Reported r = reportOf([&] { parseFile(path, kLimit); });
      // Reaching the limit would give "Input too large" instead, so the text tells the two ways of
      // stopping apart.
      EXPECT_EQ(r.err, bad + ": readFile: invalid argument (invalid byte sequence)\n") << locale << " " << path;
      EXPECT_EQ(r.status, 1) << locale << " " << path;
    }
  }
  std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
}  // namespace tarnik::driver
