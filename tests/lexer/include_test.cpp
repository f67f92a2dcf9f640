// Include expansion: directives, name resolution, cycles and errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lex_test_util.h"
#include "lexer/unicode_symbols.h"
#include "support/text_file.h"

namespace tarnik::lexer {
namespace {

using testing::describe;
using testing::describePos;

const std::string kDir = std::string(TARNIK_FIXTURES) + "/lexer/include/";

LexResult lexFile(const std::string& path) { return lexInclude(path, support::readTextFile(path)); }

TokenList lexFileOk(const std::string& path) {
  LexResult r = lexFile(path);
  if (auto* e = std::get_if<LexError>(&r)) {
    ADD_FAILURE() << path << ": " << pprintAlexPosn(e->lexEPos) << " " << e->lexEMsg;
    return {};
  }
  return std::get<TokenList>(std::move(r));
}

// "id:class" for each token; ids restart in every file.
std::string ids(const TokenList& list) {
  // A blank token shows as itself, so "Q =" reads "0:Q 1:  2:=": one blank is the token, the other
  // the separator.
  std::string s;
  for (const Token& t : list.tokens) {
    if (!s.empty()) s += ' ';
    s += std::to_string(t.tokenId.unTokenId) + ":" + std::string(t.tokenString == "\n" ? "NL" : t.tokenString);
  }
  return s;
}

TEST(Include, DirectiveIsReplacedByTheFilesTokens) {
  TokenList list = lexFileOk(kDir + "basic/main.csp");
  // lib.csp's tokens with their own ids, then the newline after the
  // directive and the rest of main.csp, whose ids skip the directive's three
  EXPECT_EQ(ids(list), "0:Q 1:  2:= 3:  4:SKIP 5:NL 3:NL 4:P 5:  6:= 7:  8:STOP 9:NL");
  EXPECT_EQ(describePos(list.tokens[6].tokenStart), "17/1:18");
}

TEST(Include, NestedNamesResolveAgainstTheIncludingFile) {
  TokenList list = lexFileOk(kDir + "nested/main.csp");
  // The outer file's ids go from 1 to 5 around the included tokens, since its directive used up 2,
  // 3 and 4.
  EXPECT_EQ(ids(list),
            "0:-- top 1:NL 0:B 1:  2:= 3:  4:2 0:C 1:  2:= 3:  4:3 5:NL 6:NL 7:A 8:  9:= 10:  11:1 12:NL "
            "5:NL 6:T 7:  8:= 9:  10:0 11:NL");
}

TEST(Include, SameFileTwiceGivesItsTokensTwice) {
  // The two directives use up ids 0 to 2 and 4 to 6, leaving 3 and 7 for the newlines after them.
  // Repeating a file is no cycle, as the first inclusion has ended when the second begins.
  EXPECT_EQ(ids(lexFileOk(kDir + "twice/main.csp")), "0:L 1:  2:= 3:  4:1 5:NL 3:NL 0:L 1:  2:= 3:  4:1 5:NL 7:NL");
}

TEST(Include, FileWithoutDirectivesEqualsLexPlain) {
  std::string text = support::readTextFile(kDir + "basic/lib.csp");
  EXPECT_EQ(std::get<TokenList>(lexFile(kDir + "basic/lib.csp")).tokens, std::get<TokenList>(lexPlain(text)).tokens);
}

struct SpliceRow {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // main.csp first
  std::string ids;   // as `ids` shows the expanded list
  std::string text;  // the list written back: each directive replaced by its file
};

// Included files longer and shorter than their directives, at the start, the
// middle and the end, next to each other, nested, and with skipped text.
TEST(Include, SplicesEveryIncludedFileInPlace) {
  // A directive without a blank after "include" takes two ids. In the first row main.csp's lines A
  // to D use 0 to 7 and the directive 8 and 9, so the empty e.csp leaves just the newline 10, an
  // empty line in the text written back. Text the lexer skips gets no id: in the last row the line
  // break after "|=" and the hyphen of "divergence-free" are missing from the ids but must come
  // back in the text, although splicing has moved the tokens they stand before.
  const SpliceRow rows[] = {
      {"own_tokens_move_both_ways",
       {{"main.csp", "A\nB\nC\nD\ninclude\"e.csp\"\nE\ninclude\"t.csp\"\nF\n"}, {"e.csp", ""}, {"t.csp", "T\nU\nV\n"}},
       "0:A 1:NL 2:B 3:NL 4:C 5:NL 6:D 7:NL 10:NL 11:E 12:NL 0:T 1:NL 2:U 3:NL 4:V 5:NL 15:NL 16:F 17:NL",
       "A\nB\nC\nD\n\nE\nT\nU\nV\n\nF\n"},
      {"longest_file_in_the_middle",
       {{"main.csp", "A\ninclude\"big.csp\"\nB\ninclude\"t.csp\""},
        {"big.csp", "P\nQ\nR\nS\nT\nU\nV\nW\n"},
        {"t.csp", "T"}},
       "0:A 1:NL 0:P 1:NL 2:Q 3:NL 4:R 5:NL 6:S 7:NL 8:T 9:NL 10:U 11:NL 12:V 13:NL 14:W 15:NL 4:NL 5:B 6:NL 0:T",
       "A\nP\nQ\nR\nS\nT\nU\nV\nW\n\nB\nT"},
      {"many_files_side_by_side",
       {{"main.csp", "include\"t.csp\"include\"n.csp\"include\"t.csp\"include\"n.csp\"include\"t.csp\""},
        {"n.csp", "N\ninclude\"t.csp\""},
        {"t.csp", "T\n"}},
       "0:T 1:NL 0:N 1:NL 0:T 1:NL 0:T 1:NL 0:N 1:NL 0:T 1:NL 0:T 1:NL",
       "T\nN\nT\nT\nN\nT\nT\n"},
      {"skipped_text_of_each_file",
       {{"main.csp", "assert P |=\n LTL: \"a\"\ninclude\"s.csp\"\nassert Q :[ deadlock-free ]\ninclude\"s.csp\""},
        {"s.csp", "assert R :[ divergence-free [F] ]\n"}},
       "0:assert 1:  2:P 3:  4:|= 5:LTL: 6:\"a\" 7:NL "
       "0:assert 1:  2:R 3:  4::[ 5:  6:divergence 7:free 8:  9:[F] 10:  11:] 12:NL "
       "10:NL 11:assert 12:  13:Q 14:  15::[ 16:  17:deadlock 18:free 19:  20:] 21:NL "
       "0:assert 1:  2:R 3:  4::[ 5:  6:divergence 7:free 8:  9:[F] 10:  11:] 12:NL",
       "assert P |=\n LTL: \"a\"\nassert R :[ divergence-free [F] ]\n\nassert Q :[ deadlock-free ]\n"
       "assert R :[ divergence-free [F] ]\n"},
  };
  for (const auto& row : rows) {
    const std::string dir = std::string(TARNIK_BINARY_DIR) + "/include_splice_" + row.name + "/";
    std::filesystem::create_directories(dir);
    // Each stream is a temporary closed at the end of its statement, so the files are complete
    // before main.csp is read.
    for (const auto& [name, text] : row.files) std::ofstream(dir + name) << text;
    TokenList list = lexFileOk(dir + "main.csp");
    EXPECT_EQ(ids(list), row.ids) << row.name;
    EXPECT_EQ(unicodeText(list), row.text) << row.name;
  }
}

// A long file is looked through for directives in parts: one near its end,
// far past the first part, is found and replaced all the same.
TEST(Include, ADirectiveFarIntoALongFileIsFound) {
  const std::string dir = std::string(TARNIK_BINARY_DIR) + "/include_long/";
  std::filesystem::create_directories(dir);
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "x = 1\n";
  std::ofstream(dir + "main.csp") << text << "include \"t.csp\"\nY\n";
  std::ofstream(dir + "t.csp") << "T\n";
  const TokenList list = lexFileOk(dir + "main.csp");
  // Each "x = 1" line gives six tokens: three words, two blanks and the newline. The five more are
  // T, its newline, the newline after the directive, Y and the last newline. The size is asserted
  // first because the lines below index by it.
  ASSERT_EQ(list.tokens.size(), 200000u * 6 + 5);  // T and its newline, then the rest
  EXPECT_EQ(list.tokens[200000 * 6].tokenString, "T");
  EXPECT_EQ(list.tokens.back().tokenString, "\n");
  EXPECT_EQ(list.tokens[list.tokens.size() - 2].tokenString, "Y");
}

struct IncludeErrorRow {
  std::string file;
  std::string posn;
  std::string message;
};

TEST(Include, Errors) {
  // Positions read offset/line:column. Starting from b.csp or a.csp, the message names the file
  // started from, spelled as the include path reached it, through "../cycle/".
  const IncludeErrorRow rows[] = {
      // an ill-formed directive is found before any included file is read
      {"errors/newline.csp", "19/2:1", "Include without filename"},
      {"errors/comment.csp", "0/1:1", "Include without filename"},
      {"errors/at_eof.csp", "6/2:1", "Include without filename at end of file"},
      // errors of an included file have its own positions
      {"errors/main_unclosed.csp", "4/2:3", "Unclosed Blockcomment"},
      // cycles, found by file identity whatever the name
      {"cycle/self.csp", "6/2:1", "Include cycle: " + kDir + "cycle/self.csp"},
      {"cycle/b.csp", "0/1:1", "Include cycle: " + kDir + "cycle/../cycle/b.csp"},
      {"cycle/a.csp", "8/2:3", "Include cycle: " + kDir + "cycle/../cycle/a.csp"},
  };
  for (const auto& row : rows) {
    LexResult r = lexFile(kDir + row.file);
    ASSERT_TRUE(std::holds_alternative<LexError>(r)) << row.file;
    const LexError& e = std::get<LexError>(r);
    EXPECT_EQ(describePos(e.lexEPos), row.posn) << row.file;
    EXPECT_EQ(e.lexEMsg, row.message) << row.file;
  }
}

TEST(Include, ChainsDeeperThanTheLimitAreStopped) {
  // A prefix of file names, not a directory: file i includes file i + 1 beside it.
  const std::string dir = std::string(TARNIK_BINARY_DIR) + "/include_chain_";
  constexpr int kFiles = 105;
  for (int i = 0; i < kFiles; ++i) {
    std::ofstream(dir + std::to_string(i) + ".csp") << "X" << i << " = " << i << "\ninclude \"include_chain_" << i + 1
                                                    << ".csp\"\n";
  }
  LexResult r = lexFile(dir + "0.csp");
  ASSERT_TRUE(std::holds_alternative<LexError>(r));
  // Files 0 to 100 are accepted and 101 is refused. The chain has to be longer than that: file 104
  // includes a 105 that this test does not write, which would end in another error if no limit
  // came first.
  EXPECT_EQ(std::get<LexError>(r).lexEMsg, "Include nesting too deep: " + dir + "101.csp");
}

TEST(Include, UnreadableFileIsAnIoError) {
  try {
    (void)lexFile(kDir + "errors/missing.csp");
    ADD_FAILURE() << "no exception";
  } catch (const support::IoError& e) {
    // missing.csp itself is read; the file that does not exist is the one it includes, so the
    // exception passes out of the expansion with the resolved name.
    EXPECT_EQ(std::string(e.what()), kDir + "errors/nope.csp: openFile: does not exist (No such file or directory)");
  }
}

// Runs a block with the working directory changed, then changes it back.
template <typename F>
void inDirectory(const std::string& dir, F f) {
  std::string old(4096, '\0');
  ASSERT_NE(::getcwd(old.data(), old.size()), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  f();
  ASSERT_EQ(::chdir(old.c_str()), 0);
}

TEST(Include, DotDotAboveTheIncludingDirectoryIsKept) {
  // The source is named without a directory, so a leading ".." has nothing to cancel and must stay
  // for the system to resolve against the working directory.
  inDirectory(kDir + "up/inner", [] { EXPECT_EQ(ids(lexFileOk("main.csp")), "0:UP 1:  2:= 3:  4:1 5:NL 3:NL"); });
}

TEST(Include, SkippedTextOfEveryFileStaysInPlace) {
  TokenList list = lexFileOk(kDir + "skipped/main.csp");
  std::string expected = "assert P :[ deadlock-free [F] ]\nassert P |=\n LTL: \"G a\"\n";
  EXPECT_EQ(unicodeText(list), expected);
  EXPECT_EQ(asciiText(list), expected);
}

struct PathRow {
  std::string including;
  std::string name;
  std::string opened;
};

TEST(Include, ResolvesNames) {
  // A leading ".." of the name removes the last directory of the including file: "spec" goes with
  // the first, and a second one stays, giving "../x.csp". At the root a surplus ".." is dropped.
  // One already in the including path is not removed, so "a/.." and "../x.csp" give
  // "a/../../x.csp". Single dots and doubled slashes vanish.
  const PathRow rows[] = {
      {"/a/b/main.csp", "lib.csp", "/a/b/lib.csp"},
      {"/a/b/main.csp", "../lib.csp", "/a/lib.csp"},
      {"/a/b/main.csp", "sub/../x.csp", "/a/b/sub/../x.csp"},  // left to the file system
      {"/a/b/main.csp", "/abs/x.csp", "/abs/x.csp"},
      {"spec/main.csp", "../x.csp", "x.csp"},
      {"spec/main.csp", "../../x.csp", "../x.csp"},
      {"main.csp", "x.csp", "x.csp"},
      {"main.csp", "../x.csp", "../x.csp"},
      {"/a/main.csp", "../../x.csp", "/x.csp"},
      {"/main.csp", "../x.csp", "/x.csp"},
      {"../main.csp", "../x.csp", "../../x.csp"},
      {"a/../main.csp", "../x.csp", "a/../../x.csp"},
      {"a//b/./main.csp", "./x.csp", "a/b/x.csp"},
      {"a/main.csp", "d//e/./x.csp", "a/d/e/x.csp"},
  };
  for (const auto& r : rows) EXPECT_EQ(getAbsoluteIncludeFileName(r.including, r.name), r.opened) << r.including << " + " << r.name;
}

TEST(Include, PlainLexingLeavesDirectivesAsTokens) {
  // These three tokens are the three ids a directive with a blank takes in the tests above.
  EXPECT_EQ(describe(std::get<TokenList>(lexPlain("include \"x\"")).tokens),
            "L_Include 'include' T_WhiteSpace ' ' L_String '\"x\"'");
}

TEST(Include, BoundaryRaisesLexException) {
  try {
    (void)tokensOrThrow(lexPlain("~"));
    ADD_FAILURE() << "no exception";
  } catch (const LexException& e) {
    EXPECT_EQ(e.err.lexEMsg, "lexical error at '~'");
  }
}

}  // namespace
}  // namespace tarnik::lexer
