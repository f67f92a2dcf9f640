// The real client: every fact file the program writes, for the fixtures and
// for every file of the corpus, in both forms, loads into SWI-Prolog without
// an error (warnings are allowed), and its parseResult fact holds the status
// that the front end's outcome for the file calls for: for the corpus, the
// one the expectation lists of the parser and the renamer give.
//
// Without swipl the tests are skipped, except under CI=true, where they
// fail: CI installs it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fact_files.h"

namespace tarnik::prolog {
namespace {

using namespace testing;
using tarnik::testing::RunResult;
using tarnik::testing::TempDir;

constexpr std::size_t kParallel = 6;

bool swiplInstalled() { return std::system("swipl --version >/dev/null 2>&1") == 0; }

bool underCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

#define REQUIRE_SWIPL()                                                                          \
  do {                                                                                           \
    if (!swiplInstalled()) {                                                                     \
      if (underCi()) FAIL() << "swipl is not installed (scripts/setup.sh installs swi-prolog-nox)"; \
      GTEST_SKIP() << "swipl is not installed";                                                  \
    }                                                                                            \
  } while (0)

// What SWI-Prolog made of one fact file.
struct Loaded {
  RunResult run;
  std::string status;  // of parseResult/5, or "none" when the file has none
  std::string line;    // the fact's line and column, "0 0" when it has none
  std::string column;
};

// The goal loads the file, then writes the status, line and column of its
// parseResult fact. With --on-error=status an error while loading makes
// halt end with status 1.
std::vector<std::string> swiplCommand(const fs::path& file) {
  const std::string goal = "consult('" + file.string() +
                           "'),(catch(parseResult(S,_,L,C,_),_,fail)->format('~w ~w ~w',[S,L,C]);"
                           "write('none 0 0')),halt";
  return {"swipl", "--on-error=status", "-q", "-g", goal, "-t", "halt(1)"};
}

pid_t spawn(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

int waitFor(pid_t pid) {
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Loads every file, kParallel at a time.
std::vector<Loaded> loadAll(const std::vector<fs::path>& files, const fs::path& scratch) {
  std::vector<Loaded> out(files.size());
  std::vector<pid_t> pids(files.size(), -1);
  const auto capture = [&](std::size_t i, const char* what) { return scratch / (std::to_string(i) + what); };
  const auto finish = [&](std::size_t i) {
    out[i].run.status = waitFor(pids[i]);
    out[i].run.out = tarnik::testing::readFile(capture(i, ".out"));
    out[i].run.err = tarnik::testing::readFile(capture(i, ".err"));
    std::istringstream words(out[i].run.out);
    words >> out[i].status >> out[i].line >> out[i].column;
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i >= kParallel) finish(i - kParallel);
    pids[i] = spawn(swiplCommand(files[i]), capture(i, ".out"), capture(i, ".err"));
  }
  for (std::size_t i = files.size() > kParallel ? files.size() - kParallel : 0; i < files.size(); ++i) finish(i);
  return out;
}

// A fact file and what loading it must give.
struct Case {
  std::string what;  // for messages
  fs::path file;
  std::string status;
  std::string line = "0";  // checked when not empty
  std::string column = "0";
};

// The result fact, as written, for a message.
std::string resultLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  for (int i = 0; i < 4 && std::getline(in, line); ++i) {
  }
  return line.substr(0, 400);
}

void expectLoads(const std::vector<Case>& cases, const fs::path& scratch) {
  std::vector<fs::path> files;
  for (const Case& c : cases) files.push_back(c.file);
  const std::vector<Loaded> loaded = loadAll(files, scratch);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Loaded& l = loaded[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(l.run.status, 0) << l.run.err;
    EXPECT_EQ(l.run.err.find("ERROR"), std::string::npos) << l.run.err;
    EXPECT_EQ(l.status, c.status) << resultLine(c.file);
    if (!c.line.empty()) {
      EXPECT_EQ(l.line, c.line);
      EXPECT_EQ(l.column, c.column);
    }
  }
}

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

bool isLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

// The end of the run of digits that starts at `from` in s, or npos when no
// digit is there.
std::size_t digitsEnd(std::string_view s, std::size_t from) {
  std::size_t i = from;
  while (i < s.size() && isDigit(s[i])) ++i;
  return i == from ? std::string_view::npos : i;
}

// The end of an integer, an optional minus sign and digits, that starts at
// `from` in s, or npos when none does.
std::size_t integerEnd(std::string_view s, std::size_t from) {
  return digitsEnd(s, from < s.size() && s[from] == '-' ? from + 1 : from);
}

// Whether ",L,C,N)." with three integers starts at `at` in s; if so, sets
// line and column to the first two.
bool resultTail(std::string_view s, std::size_t at, std::string& line, std::string& column) {
  std::size_t ends[3];
  std::size_t i = at;
  for (std::size_t& end : ends) {
    if (i >= s.size() || s[i] != ',') return false;
    end = integerEnd(s, i + 1);
    if (end == std::string_view::npos) return false;
    i = end;
  }
  if (s.substr(i, 2) != ").") return false;
  line = std::string(s.substr(at + 1, ends[0] - at - 1));
  column = std::string(s.substr(ends[0] + 1, ends[1] - ends[0] - 1));
  return true;
}

// The status, line and column of the parseResult fact of a golden file: the
// first 'parseResult'('Status', whose line, which ends at a newline or a
// carriage return, holds a ",L,C,N)." after it, the last such of the line.
Case expectedOfGolden(const fs::path& golden) {
  const std::string text = tarnik::testing::readFile(golden);
  constexpr std::string_view kHead = "'parseResult'('";
  constexpr std::size_t npos = std::string_view::npos;
  const std::string_view all(text);
  Case c;
  for (std::size_t at = all.find(kHead); at != npos; at = all.find(kHead, at + 1)) {
    const std::size_t name = at + kHead.size();
    std::size_t i = name;
    while (i < all.size() && isLetter(all[i])) ++i;
    if (i == name || all.substr(i, 2) != "',") continue;
    const std::size_t rest = i + 2;
    const std::size_t eol = all.find_first_of("\n\r", rest);
    const std::string_view tail = all.substr(rest, eol == npos ? npos : eol - rest);
    for (std::size_t p = tail.rfind(','); p != npos; p = p == 0 ? npos : tail.rfind(',', p - 1)) {
      if (resultTail(tail, p, c.line, c.column)) {
        c.status = std::string(all.substr(name, i - name));
        return c;
      }
    }
  }
  c.status = "none";
  return c;
}

TEST(Client, LoadsEveryFixtureFactFile) {
  REQUIRE_SWIPL();
  TempDir dir;
  std::vector<Case> cases;
  for (const std::string& name : fixtureNames()) {
    for (const auto& [option, suffix] : {std::pair{"--prologOut", ".expected"}, {"--prologOutNormalised", ".normalised.expected"}}) {
      const fs::path out = dir.path() / (name + suffix + ".pl");
      const FactFileRun r = writeFactFile(name, option, out);
      ASSERT_EQ(r.run.status, 0) << name << " " << option << ": " << r.run.err;
      Case c = expectedOfGolden(fixturesDir() / (name + suffix));
      c.what = name + " " + option;
      c.file = out;
      cases.push_back(c);
    }
  }
  expectLoads(cases, dir.path());
}

// ---------------------------------------------------------------------------
// The corpus

const fs::path kCorpus = TARNIK_CORPUS;

// file -> outcome, from a list of lines "file TAB outcome TAB reason".
std::map<std::string, std::string> readOutcomes(const fs::path& list) {
  std::map<std::string, std::string> out;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t a = line.find('\t');
    const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    out[line.substr(0, a)] = line.substr(a + 1, b - a - 1);
  }
  return out;
}

// What the fact files of a corpus file must report, from the expectation
// lists: a lexical or syntax error with its line and column, an input
// failure (an include outside the corpus) as 'exception', a scoping error,
// and 'ok' for every other file.
struct Expectation {
  std::string status;
  std::string line = "0";  // empty: not checked
  std::string column = "0";
};

// An outcome that begins "lexError Line: L Col: C", or the same with
// parseError or renameError, as its kind, line and column.
std::optional<Expectation> locatedError(std::string_view outcome) {
  for (const std::string_view kind : {"lexError", "parseError", "renameError"}) {
    if (!outcome.starts_with(kind)) continue;
    std::string_view rest = outcome.substr(kind.size());
    constexpr std::string_view kLine = " Line: ";
    constexpr std::string_view kCol = " Col: ";
    if (!rest.starts_with(kLine)) return std::nullopt;
    rest.remove_prefix(kLine.size());
    const std::size_t lineEnd = digitsEnd(rest, 0);
    if (lineEnd == std::string_view::npos || !rest.substr(lineEnd).starts_with(kCol)) return std::nullopt;
    const std::size_t col = lineEnd + kCol.size();
    const std::size_t colEnd = digitsEnd(rest, col);
    if (colEnd == std::string_view::npos) return std::nullopt;
    return Expectation{std::string(kind), std::string(rest.substr(0, lineEnd)), std::string(rest.substr(col, colEnd - col))};
  }
  return std::nullopt;
}

Expectation expectationOf(const std::string& parseOutcome, const std::string& renameOutcome) {
  const std::string& outcome = parseOutcome.empty() ? renameOutcome : parseOutcome;
  if (outcome.empty()) return {"ok"};
  if (std::optional<Expectation> e = locatedError(outcome)) return *e;
  if (outcome.rfind("ioError", 0) == 0) return {"exception"};
  return {"unknown outcome: " + outcome};
}

TEST(Client, LoadsTheFactFilesOfEveryCorpusFile) {
  REQUIRE_SWIPL();
  if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
  const fs::path renameList = fs::path(TARNIK_FIXTURES) / ".." / "rename" / "corpus_rename_expected.txt";
  if (!fs::exists(renameList)) GTEST_SKIP() << "the renamer's expectation list " << renameList << " is not there yet";
  const auto parseOutcomes = readOutcomes(fs::path(TARNIK_FIXTURES) / ".." / "parser" / "corpus_parse_expected.txt");
  const auto renameOutcomes = readOutcomes(renameList);
  ASSERT_FALSE(parseOutcomes.empty());

  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(kCorpus)) {
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), kCorpus).string());
  }
  std::sort(files.begin(), files.end());

  TempDir dir;
  struct Job {
    std::string rel;
    bool full;
    fs::path out;
  };
  std::vector<Job> jobs;
  for (std::size_t i = 0; i < files.size(); ++i) {
    jobs.push_back({files[i], true, dir.path() / (std::to_string(i) + ".pl")});
    jobs.push_back({files[i], false, dir.path() / (std::to_string(i) + ".normalised.pl")});
  }
  // The program's runs, kParallel at a time, from the corpus folder (the
  // messages of input failures name the files as the corpus lists them).
  std::vector<tarnik::testing::Running> running(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (i >= kParallel) {
      const RunResult r = tarnik::testing::waitTarnik(running[i - kParallel]);
      ASSERT_EQ(r.status, 0) << jobs[i - kParallel].rel << ": " << r.err;
    }
    running[i] = tarnik::testing::startTarnik(
        {"translate", jobs[i].rel, jobs[i].full ? "--prologOut" : "--prologOutNormalised", jobs[i].out.string()},
        kCorpus);
  }
  for (std::size_t i = jobs.size() > kParallel ? jobs.size() - kParallel : 0; i < jobs.size(); ++i) {
    const RunResult r = tarnik::testing::waitTarnik(running[i]);
    ASSERT_EQ(r.status, 0) << jobs[i].rel << ": " << r.err;
  }

  std::vector<Case> cases;
  std::size_t ok = 0;
  for (const Job& j : jobs) {
    const auto p = parseOutcomes.find(j.rel);
    const auto r = renameOutcomes.find(j.rel);
    Expectation e = expectationOf(p == parseOutcomes.end() ? "" : p->second, r == renameOutcomes.end() ? "" : r->second);
    if (!j.full) {
      // The normalised form has no result fact on success and reports a
      // scoping error, which has no location there, as an exception.
      if (e.status == "ok") e = {"none"};
      if (e.status == "renameError") e = {"exception"};
    }
    if (j.full && e.status == "ok") ++ok;
    cases.push_back({j.rel + (j.full ? " full" : " normalised"), j.out, e.status, e.line, e.column});
  }
  expectLoads(cases, dir.path());
  EXPECT_GT(ok, 0u) << "some corpus file translates";
}

}  // namespace
}  // namespace tarnik::prolog
