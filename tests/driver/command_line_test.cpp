/*
 * Checks how parseCommandLine turns an argument list into an error, a help or version text, or the
 * arguments of one mode. A table sends many lists through kindOf, which flattens the nested result
 * into a single Kind, while the other tests open the result and compare its fields and texts. The
 * tests share no state, and each hands its lists straight to the parser without starting the
 * program.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

namespace tarnik::driver {
namespace {

// Malformed stands for the error alternative of the result; the other four divide up a
// ParsedCommandLine.
enum class Kind { Info, Translate, Help, Version, Malformed };

struct Row {
  std::vector<std::string> argv;
  Kind kind;
};

// The order of the checks decides the answer: a help text outranks a version text, and both
// outrank the mode in args. A result carrying both texts therefore counts as Help, and the table
// can't tell whether the version text was set as well.
Kind kindOf(const std::variant<CommandLineError, ParsedCommandLine>& r) {
  if (std::holds_alternative<CommandLineError>(r)) return Kind::Malformed;
  const auto& p = std::get<ParsedCommandLine>(r);
  if (p.helpText) return Kind::Help;
  if (p.versionText) return Kind::Version;
  return std::holds_alternative<Info>(p.args) ? Kind::Info : Kind::Translate;
}

// The brackets keep empty arguments and arguments with spaces apart in a failure message:
// {"translate", ""} becomes [translate][].
std::string joined(const std::vector<std::string>& argv) {
  std::string s;
  for (const auto& a : argv) s += "[" + a + "]";
  return s;
}

TEST(CommandLine, SelectsModeOrRequestOrRejects) {
  // The rows fix the precedence rules. An empty list selects Info, help wins over a version
  // request and even over an unknown option, and an option placed before the mode's name is
  // rejected, even -v before info. The value -1 after --expressionToPrologTerm is taken as that
  // option's value, not as another option.
  const Row rows[] = {
      {{}, Kind::Info},
      {{"-v"}, Kind::Info},
      {{"--verbose"}, Kind::Info},
      {{"info"}, Kind::Info},
      {{"info", "-v"}, Kind::Info},
      {{"translate", "a.csp"}, Kind::Translate},
      {{"translate", "a.csp", "--rename"}, Kind::Translate},
      {{"translate", "--xmlOut=x.xml", "a.csp"}, Kind::Translate},
      {{"translate", "a.csp", "--expressionToPrologTerm", "-1"}, Kind::Translate},
      {{"--help"}, Kind::Help},
      {{"info", "--help"}, Kind::Help},
      {{"translate", "--help"}, Kind::Help},  // help needs no source file
      {{"translate", "a.csp", "--bogus", "--help"}, Kind::Help},
      {{"--version", "--help"}, Kind::Help},
      {{"translate", "--numeric-version", "--help"}, Kind::Help},
      {{"--version"}, Kind::Version},
      {{"--numeric-version"}, Kind::Version},
      {{"info", "--version"}, Kind::Version},
      {{"translate", "--version"}, Kind::Version},
      {{"translate"}, Kind::Malformed},
      {{"translate", "a.csp", "-v"}, Kind::Malformed},
      {{"-v", "translate", "a.csp"}, Kind::Malformed},
      {{"-v", "info"}, Kind::Malformed},
      {{"--xmlOut", "x.xml"}, Kind::Malformed},
      {{"info", "--rename"}, Kind::Malformed},
      {{"translate", "a.csp", "--xmlOut"}, Kind::Malformed},
      {{"translate", "a.csp", "b.csp"}, Kind::Malformed},
      {{"translate", "a.csp", "--xml", "x"}, Kind::Malformed},  // no abbreviations
      {{"translate", "a.csp", "--XMLOUT", "x"}, Kind::Malformed},
      {{"check"}, Kind::Malformed},
      {{"-h"}, Kind::Malformed},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(kindOf(parseCommandLine(row.argv)), row.kind) << joined(row.argv);
  }
}

TEST(CommandLine, FillsTranslateFieldsByTheirOwnFlags) {
  // Every option gets a different value, so a value stored in the wrong field fails its
  // comparison.
  const auto r = parseCommandLine({"translate", "spec.csp", "--rename", "--xmlOut", "a", "--prettyOut",
                                   "b", "--addUnicode", "c", "--removeUnicode", "d", "--prologOut", "e",
                                   "--prologOutNormalised", "f", "--expressionToPrologTerm", "x + 1",
                                   "--declarationToPrologTerm", "P = STOP"});
  // The reference points into r, which must outlive it. std::get throws if the result is an error
  // or another mode, which fails the test.
  const Translate& t = std::get<Translate>(std::get<ParsedCommandLine>(r).args);
  EXPECT_EQ(t.src, "spec.csp");
  EXPECT_TRUE(t.rename);
  EXPECT_EQ(t.xmlOut, "a");
  EXPECT_EQ(t.prettyOut, "b");
  EXPECT_EQ(t.addUnicode, "c");
  EXPECT_EQ(t.removeUnicode, "d");
  EXPECT_EQ(t.prologOut, "e");
  EXPECT_EQ(t.prologOutNormalised, "f");
  EXPECT_EQ(t.expressionToPrologTerm, "x + 1");
  EXPECT_EQ(t.declarationToPrologTerm, "P = STOP");

  // An empty source name is still a given argument and is accepted, unlike the missing one that
  // the table expects to be Malformed.
  const auto bare = parseCommandLine({"translate", ""});
  const Translate& u = std::get<Translate>(std::get<ParsedCommandLine>(bare).args);
  EXPECT_EQ(u.src, "");
  EXPECT_FALSE(u.rename);
  // Options that were not given must be unset, which differs from being set to an empty text.
  EXPECT_FALSE(u.xmlOut || u.prettyOut || u.addUnicode || u.removeUnicode || u.prologOut ||
               u.prologOutNormalised || u.expressionToPrologTerm || u.declarationToPrologTerm);
}

TEST(CommandLine, VersionTexts) {
  EXPECT_EQ(std::get<ParsedCommandLine>(parseCommandLine({"--version"})).versionText,
            "tarnik command line utility version 0.1.0.0\n");
  EXPECT_EQ(std::get<ParsedCommandLine>(parseCommandLine({"--numeric-version"})).versionText, "0.1.0.0\n");
}

// The help texts are the facility's layout, but every text of the
// description must appear in them, exactly as written.
TEST(CommandLine, HelpShowsTheSummaryAndEveryHelpText) {
  // The texts are searched for as exact substrings, double space included, so a layout that
  // wrapped one of them over two lines would fail the test.
  const std::string translateTexts[] = {
      "Parse a specification and write the parse result to a file.",
      "--rename",
      "run renaming  on the AST",
      "--xmlOut FILE",
      "optional: write a file with containing XML",
      "--prettyOut FILE",
      "optional: prettyPrint to a file",
      "--addUnicode FILE",
      "optional: replace some CSPM symbols with unicode",
      "--removeUnicode FILE",
      "optional: replace some unicode symbols with default CSPM encoding",
      "--prologOut FILE",
      "translate a CSP-M file to Prolog",
      "--prologOutNormalised FILE",
      "translate a CSP-M file to Prolog (AST in normal form, i.e. no source location infos, no "
      "renamings, and no comments)",
      "--expressionToPrologTerm STRING",
      "translate a single CSP-M expression to Prolog",
      "--declarationToPrologTerm STRING",
      "translate a single CSP-M declaration to Prolog",
      "--version",
      "Print version information",
      "--numeric-version",
      "Print just the version number",
  };
  const std::string infoTexts[] = {"print some information about the program", "-v,--verbose", "verbose"};

  // The texts are copied, because each parse result is a temporary that is gone at the end of its
  // statement.
  const std::string all = *std::get<ParsedCommandLine>(parseCommandLine({"--help"})).helpText;
  const std::string translate =
      *std::get<ParsedCommandLine>(parseCommandLine({"translate", "--help"})).helpText;
  const std::string info = *std::get<ParsedCommandLine>(parseCommandLine({"info", "--help"})).helpText;
  for (const std::string* help : {&all, &translate, &info}) {
    // Searching backwards from position 0 can match at the very start alone, so this tests for a
    // prefix.
    EXPECT_EQ(help->rfind("tarnik command line utility version 0.1.0.0\n", 0), 0u) << *help;
    EXPECT_EQ(help->back(), '\n');
  }
  for (const std::string& text : translateTexts) {
    EXPECT_NE(all.find(text), std::string::npos) << text;
    EXPECT_NE(translate.find(text), std::string::npos) << text;
  }
  for (const std::string& text : infoTexts) {
    EXPECT_NE(all.find(text), std::string::npos) << text;
    EXPECT_NE(info.find(text), std::string::npos) << text;
  }
  EXPECT_NE(translate.find("Display help message"), std::string::npos);
  // The help of one mode leaves out the options of the other, while the general help holds the
  // texts of both.
  EXPECT_EQ(info.find("--xmlOut"), std::string::npos);
}

TEST(CommandLine, MalformedMessageEndsWithALineBreak) {
  const auto r = parseCommandLine({"translate"});
  const std::string& msg = std::get<CommandLineError>(r).message;
  EXPECT_FALSE(msg.empty());
  EXPECT_EQ(msg.back(), '\n');
}

}  // namespace
}  // namespace tarnik::driver
