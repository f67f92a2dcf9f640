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
#include <regex>
#include <sstream>
#include <string>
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

// The status, line and column of the parseResult fact of a golden file.
Case expectedOfGolden(const fs::path& golden) {
  const std::string text = tarnik::testing::readFile(golden);
  static const std::regex result(R"('parseResult'\('([A-Za-z]+)',.*,(-?\d+),(-?\d+),(-?\d+)\)\.)");
  std::smatch m;
  Case c;
  if (std::regex_search(text, m, result)) {
    c.status = m[1];
    c.line = m[2];
    c.column = m[3];
  } else {
    c.status = "none";
  }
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

Expectation expectationOf(const std::string& parseOutcome, const std::string& renameOutcome) {
  static const std::regex at(R"(^(lexError|parseError|renameError) Line: (\d+) Col: (\d+))");
  const std::string& outcome = parseOutcome.empty() ? renameOutcome : parseOutcome;
  std::smatch m;
  if (outcome.empty()) return {"ok"};
  if (std::regex_search(outcome, m, at)) return {m[1], m[2], m[3]};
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
