// The whole front end and the whole program at scale. First a report:
// peak memory of lexing and parsing each input; every output of the whole
// `tarnik translate` run on the generated 50 MB file and on a corpus mix
// (time, MB/s of input and output, peak memory against the front end's
// peak plus 1.2 times the output, and SWI-Prolog loading the fact files);
// the full-size deep and wide inputs, in this process and through the
// whole program; and renaming beside lexing and parsing. Then MB/s per
// stage (lexing, filtering, parsing, renaming, XML writing) as Google
// Benchmark figures.
//
// Every peak is measured in a process started afresh: the program itself,
// or this benchmark run again in its stage mode (--stages MODE FILE),
// which reads the file and runs the front end's stages as the program
// does. The inputs and outputs of those runs go to a directory of their
// own under TMPDIR (the largest output, the XML of 50 MB, is over 1 GB).
//
// Inputs: the largest corpus file, with its string literals (which the
// scanner rejects outside formulas) replaced by 0; it does not parse (it uses
// modules and timed sections), so its parse and XML figures are absent. A
// corpus mix: the corpus files that parse, of the largest file's size. And
// a generated specification of 50 MB: the corpus files that parse on their
// own, repeated. A repeated file declares its names again, which renaming
// rejects at once; so renaming, and every run that renames, reads the same
// construction with each copy's names made its own (every identifier but
// the built-in names gets the copy's number appended), from the files that
// rename on their own: at 50 MB, and as a mix of the largest corpus file's
// size.
//
//   frontend_bench [--write-inputs DIR] [google benchmark flags]
// --write-inputs writes the generated inputs to DIR and exits.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "corpus_inputs.h"
#include "deep_inputs.h"
#include "measuring.h"
#include "lexer/lexer.h"
#include "lexer/token_filter.h"
#include "parser/parser.h"
#include "rename/rename.h"
#include "support/allocator.h"
#include "support/big_stack.h"
#include "support/fatal.h"
#include "support/unicode.h"
#include "xml/xml.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnik;

using bench::mb;
using bench::readFile;
using bench::secondsOf;
using bench::tarnikBinary;
using bench::writeFile;

constexpr std::size_t kDeepItems = 100000;
constexpr std::size_t kDeclarations = 1000000;

std::string withoutStrings(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') {
      out += text[i];
      continue;
    }
    std::size_t end = text.find('"', i + 1);
    if (end == std::string::npos) end = text.size();
    out += '0';
    i = end;
  }
  return out;
}

// The text with every identifier but the built-in names followed by
// "_c" and the number of the copy (every file copied gets a number of its
// own); empty when the text does not lex.
std::string withOwnNames(const std::string& text, std::size_t copy) {
  lexer::LexResult r = lexer::lexPlain(text);
  if (!std::holds_alternative<lexer::TokenList>(r)) return {};
  const lexer::TokenList& list = std::get<lexer::TokenList>(r);
  const std::string& source = *list.texts.front();
  const std::vector<std::string_view>& builtIns = rename::builtInsRename();
  const std::string suffix = "_c" + std::to_string(copy);
  std::string out;
  out.reserve(source.size() + source.size() / 4);
  std::size_t at = 0;
  for (const lexer::Token& t : list.tokens) {
    if (t.tokenClass != lexer::PrimToken::L_Ident) continue;
    if (std::find(builtIns.begin(), builtIns.end(), t.tokenString.view()) != builtIns.end()) continue;
    const std::size_t end = static_cast<std::size_t>(t.tokenString.end() - source.data());
    out.append(source, at, end - at);
    out += suffix;
    at = end;
  }
  out.append(source, at, std::string::npos);
  return out;
}

bool renamesAlone(const std::string& text) {
  lexer::LexResult r = lexer::lexPlain(text);
  if (!std::holds_alternative<lexer::TokenList>(r)) return false;
  try {
    return support::withLargeStack([&] {
      parser::ParseResult p = parser::parse("corpus", std::get<lexer::TokenList>(r).tokens);
      return std::holds_alternative<syntax::Module<syntax::FromParser>>(p) &&
             std::holds_alternative<rename::Renamed>(rename::renameModule(std::get<1>(p)));
    });
  } catch (const support::FatalError&) {
    return false;
  }
}

struct Inputs {
  std::string largest;    // empty when the corpus is absent
  std::string generated;  // empty when no corpus file parses
  // Copies with names of their own of the files that rename: of the
  // largest file's size, and of 50 MB. Empty when no corpus file renames.
  std::string renamableMix;
  std::string renamableGenerated;
};

// Copies of the files the generated specification is made of that rename,
// each copy with names of its own, up to `bytes`.
std::string renamableCopies(std::size_t bytes) {
  static const std::vector<std::string> renaming = [] {
    std::vector<std::string> out;
    for (const std::string& text : bench::corpusDirectoryTexts()) {
      if (!bench::corpus_detail::parsesAlone(text)) continue;
      // Two copies rename together unless the file declares a built-in
      // name, which no copy renames.
      if (renamesAlone(withOwnNames(text, 0) + "\n" + withOwnNames(text, 1))) out.push_back(text);
    }
    return out;
  }();
  std::string out;
  for (std::size_t copy = 0; !renaming.empty() && out.size() < bytes;)
    for (const std::string& text : renaming) (out += withOwnNames(text, copy++)) += "\n";
  return out;
}

Inputs& inputs() {
  static Inputs in = [] {
    Inputs r;
    const fs::path dir = TARNIK_CORPUS;
    if (!fs::is_directory(dir)) return r;
    r.largest = withoutStrings(readFile(dir / bench::kLargestFile));
    r.generated = bench::generated50MB();
    r.renamableMix = renamableCopies(r.largest.size());
    r.renamableGenerated = renamableCopies(bench::kGeneratedBytes);
    return r;
  }();
  return in;
}

// What lexing and parsing `text` came to: "module of N declarations", "lex
// error ..", "parse error at line ..", or "nesting error".
std::string frontEnd(const std::string& text, bool writeXml) {
  lexer::LexResult r = lexer::lexPlain(text);
  if (auto* e = std::get_if<lexer::LexError>(&r)) return "lex error at line " + std::to_string(e->lexEPos.alexLine);
  const lexer::TokenList& list = std::get<lexer::TokenList>(r);
  return support::withLargeStack([&]() -> std::string {
    try {
      parser::ParseResult p = parser::parse("bench", list.tokens);
      if (auto* e = std::get_if<parser::ParseError>(&p))
        return "parse error at line " + std::to_string(e->parseErrorPos.alexLine);
      const auto& m = std::get<1>(p);
      if (writeXml) benchmark::DoNotOptimize(xml::moduleToXMLDocument(m).size());
      return "module of " + std::to_string(m.moduleDecls.size()) + " declarations";
    } catch (const support::FatalError& e) {
      return std::string("fatal error: ") + e.what();
    }
  });
}

// ---- Programs run in fresh processes.
//
// A forked child starts with its parent's resident heap (its high-water
// mark starts at the parent's and it reuses memory the parent freed), so
// every peak is measured in a process started afresh: the real binary, or
// this program itself in its hidden stage mode.

// How a child run ended, its peak resident bytes (ru_maxrss), its time by
// the clock and what it wrote to standard output and error.
struct ChildRun {
  bool exited = false;  // else it was killed by a signal or timed out
  int status = -1;      // the exit status
  int signal = 0;
  bool timedOut = false;
  long peakBytes = 0;
  double seconds = 0;
  std::string out, err;

  bool ok() const { return exited && status == 0; }
  // "status N", "signal N" or "timed out".
  std::string ending() const {
    if (timedOut) return "timed out";
    return exited ? "status " + std::to_string(status) : "signal " + std::to_string(signal);
  }
  // Standard error on one line, " | " between its lines, cut at 120 bytes.
  std::string errLine() const {
    std::string line;
    for (char c : err.substr(0, err.find_last_not_of('\n') + 1)) c == '\n' ? line += " | " : line += c;
    return line.size() > 120 ? line.substr(0, 117) + "..." : line;
  }
};

// A directory of its own for the inputs and outputs of the child runs,
// removed at the end.
class Scratch {
 public:
  Scratch() : dir_(fs::temp_directory_path() / ("frontend_bench." + std::to_string(getpid()))) {
    fs::create_directories(dir_);
  }
  ~Scratch() { removeAll(); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  fs::path operator/(const std::string& name) const { return dir_ / name; }
  void removeAll() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

 private:
  fs::path dir_;
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

// The hidden launcher mode (--launch SECONDS PROGRAM ARGS..., file
// descriptor 3 open for writing): runs the program in a child of its own
// and writes to descriptor 3 how it ended, its peak and its time. A process
// keeps the highest peak it ever had across exec, and a forked child starts
// with its parent's resident memory; so the program is started from this
// small launcher, never from the benchmark's process, which holds every
// input.
int launchHere(double timeoutSeconds, char** argv) {
  fcntl(3, F_SETFD, FD_CLOEXEC);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv);
    _exit(127);
  }
  if (pid < 0) return 1;
  int status = 0;
  rusage ru{};
  bool timedOut = false;
  double seconds = 0;
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &ru);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (done == pid) break;
    if (done < 0) return 1;
    if (seconds > timeoutSeconds && !timedOut) {
      timedOut = true;
      kill(pid, SIGKILL);
    }
    usleep(200);
  }
  dprintf(3, "%d %d %d %d %ld %.6f\n", WIFEXITED(status) ? 1 : 0, WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          WIFSIGNALED(status) ? WTERMSIG(status) : 0, timedOut ? 1 : 0, static_cast<long>(ru.ru_maxrss), seconds);
  return 0;
}

// Runs the program `argv[0]` with the arguments after it through the
// launcher, in the UTF-8 locale, standard output and error going to files;
// killed after `timeoutSeconds`.
ChildRun runChild(const std::vector<std::string>& argv, double timeoutSeconds = 300) {
  const fs::path outFile = scratch() / "child.out";
  const fs::path errFile = scratch() / "child.err";
  const std::string timeout = std::to_string(timeoutSeconds);
  std::vector<char*> args = {const_cast<char*>("/proc/self/exe"), const_cast<char*>("--launch"),
                             const_cast<char*>(timeout.c_str())};
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStrings = {"LC_ALL=C.UTF-8"};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "LC_ALL=", 7) != 0) envStrings.emplace_back(*e);
  std::vector<char*> env;
  for (const std::string& e : envStrings) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  ChildRun r;
  int report[2];
  if (pipe(report) != 0) return r;
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || dup2(report[1], 3) < 0) _exit(127);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  close(report[1]);
  std::string line;
  char buf[256];
  for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;) line.append(buf, static_cast<std::size_t>(n));
  close(report[0]);
  if (pid < 0) return r;
  int status = 0;
  waitpid(pid, &status, 0);
  int exited = 0, timedOut = 0;
  long peakKb = 0;
  if (std::sscanf(line.c_str(), "%d %d %d %d %ld %lf", &exited, &r.status, &r.signal, &timedOut, &peakKb, &r.seconds) !=
      6)
    return r;
  r.exited = exited != 0 && timedOut == 0;
  r.timedOut = timedOut != 0;
  r.peakBytes = peakKb * 1024L;
  r.out = readFile(outFile);
  r.err = readFile(errFile);
  return r;
}

// The seconds of lexing, parsing and renaming a file, and what they came to.
struct StageSeconds {
  double lex = 0, parse = 0, rename = 0;
  double total() const { return lex + parse + rename; }
};

// The stages a fresh process of this program runs on a file:
//   kEmpty     none (the peak of the program itself)
//   kParse     reading, lexing and parsing, as the program does
//   kHandOver  and renaming the parsed module handed over, as the program
//              does for --rename
//   kKeep      and renaming a parsed module that is kept, so that renaming
//              copies what it changes
enum class Stages { kEmpty, kParse, kHandOver, kKeep };
constexpr const char* kStageModes[] = {"empty", "parse", "rename", "keep"};

// The hidden mode: runs the stages on the file as the program does (with
// its allocator's settings; the trees are left to the process's end, as
// the program leaves them) and
// writes "<lex> <parse> <rename> <outcome>" seconds to standard output.
// Status 0 when every stage passed, 2 when one failed.
int runStagesHere(Stages how, const std::string& path) {
  std::setlocale(LC_ALL, "");
  support::setUpAllocator();
  StageSeconds s;
  std::string outcome = "ok";
  try {
    if (how != Stages::kEmpty) {
      std::variant<lexer::LexError, std::string> text = lexer::readSource(path);
      if (std::holds_alternative<lexer::LexError>(text)) {
        outcome = "lex error (reading)";
      } else {
        auto* lexed = new std::optional<lexer::LexResult>;
        s.lex = secondsOf([&] { *lexed = lexer::lexInclude(path, std::get<std::string>(std::move(text))); });
        if (auto* e = std::get_if<lexer::LexError>(&**lexed)) {
          outcome = "lex error at line " + std::to_string(e->lexEPos.alexLine);
        } else {
          const lexer::TokenList& list = std::get<lexer::TokenList>(**lexed);
          auto* parsed = new std::optional<parser::ParseResult>;
          auto* renamed = new std::optional<rename::RenameResult>;
          support::runOnLargeStack([&] {
            s.parse = secondsOf([&] { *parsed = parser::parse(path, list.tokens); });
            if (auto* e = std::get_if<parser::ParseError>(&**parsed)) {
              outcome = "parse error at line " + std::to_string(e->parseErrorPos.alexLine);
              return;
            }
            if (how == Stages::kParse) return;
            s.rename = secondsOf([&] {
              *renamed = how == Stages::kHandOver ? rename::renameModule(std::get<1>(std::move(**parsed)))
                                                  : rename::renameModule(std::get<1>(**parsed));
            });
            if (std::holds_alternative<rename::RenameError>(**renamed)) outcome = "rename error";
          });
        }
      }
    }
  } catch (const std::exception& e) {
    outcome = e.what();
  }
  std::printf("%.6f %.6f %.6f %s\n", s.lex, s.parse, s.rename, outcome.c_str());
  std::fflush(stdout);
  _exit(outcome == "ok" ? 0 : 2);
}

// The stages run on `file` in a fresh process of this program.
struct FreshStages {
  ChildRun run;
  StageSeconds seconds;
  std::string outcome;  // "ok" or what stopped it
};

FreshStages freshStages(Stages how, const fs::path& file) {
  FreshStages f;
  f.run = runChild({"/proc/self/exe", "--stages", kStageModes[static_cast<int>(how)], file.string()});
  char outcome[256] = "";
  if (std::sscanf(f.run.out.c_str(), "%lf %lf %lf %255[^\n]", &f.seconds.lex, &f.seconds.parse, &f.seconds.rename,
                  outcome) == 4)
    f.outcome = outcome;
  else
    f.outcome = "no result (" + f.run.ending() + ")";
  return f;
}

// The peak of the stages on a file in a fresh process, measured once.
long frontEndPeak(Stages how, const fs::path& file) {
  static std::map<std::pair<Stages, std::string>, long> peaks;
  const auto key = std::pair{how, file.string()};
  if (!peaks.count(key)) peaks[key] = freshStages(how, file).run.peakBytes;
  return peaks[key];
}

// The bench's inputs written out for the child runs: the file of each, or
// an empty path when the input is empty.
struct InputFiles {
  fs::path largest, generated, mix, renamableMix, renamableGenerated;
};

const InputFiles& inputFiles() {
  static const InputFiles files = [] {
    InputFiles f;
    const auto put = [](const std::string& name, const std::string& text) {
      if (text.empty()) return fs::path();
      writeFile(scratch() / name, text);
      return scratch() / name;
    };
    f.largest = put("largest.csp", inputs().largest);
    f.generated = put("generated-50MB.csp", inputs().generated);
    f.mix = put("mix.csp", bench::mixOfLargestSize());
    f.renamableMix = put("renamable-mix.csp", inputs().renamableMix);
    f.renamableGenerated = put("renamable-50MB.csp", inputs().renamableGenerated);
    return f;
  }();
  return files;
}

// The program at `name` on PATH, or an empty path.
fs::path onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((fs::path(dir) / name).c_str(), X_OK) == 0) return fs::path(dir) / name;
  return {};
}

void reportFrontEndPeaks() {
  const InputFiles& in = inputFiles();
  const long base = frontEndPeak(Stages::kEmpty, in.largest);
  std::printf("== peak memory of lexing and parsing (fresh process, ru_maxrss; the program alone: %.1f MB)\n", mb(base));
  for (auto [name, file] : {std::pair{"largest corpus file", &in.largest}, {"corpus mix", &in.mix},
                            {"generated 50 MB", &in.generated}}) {
    if (file->empty()) continue;
    const FreshStages f = freshStages(Stages::kParse, *file);
    const double size = static_cast<double>(fs::file_size(*file));
    std::printf("%-22s %8.1f MB input, peak %8.1f MB (%.1f bytes per input byte; %.1f above the program alone)  %s\n",
                name, mb(fs::file_size(*file)), mb(f.run.peakBytes), f.run.peakBytes / size,
                (f.run.peakBytes - base) / size, f.outcome.c_str());
  }
}

// Every output of `translate` a whole run makes. The runs that rename read
// the renamable copies of their input; so do the fact files, which are
// made from the renamed module.
struct WholeRunOutput {
  const char* name;
  std::vector<std::string> options;  // the output file follows
  bool renames;
  bool facts;
};

const WholeRunOutput kWholeRunOutputs[] = {
    {"--xmlOut", {"--xmlOut"}, false, false},
    {"--rename --xmlOut", {"--rename", "--xmlOut"}, true, false},
    {"--prettyOut", {"--prettyOut"}, false, false},
    {"--rename --prettyOut", {"--rename", "--prettyOut"}, true, false},
    {"--prologOut", {"--prologOut"}, true, true},
    {"--prologOutNormalised", {"--prologOutNormalised"}, true, true},
};

// One output of the whole program on a file: the best time of three runs,
// the highest peak and the output's size; the output is left in `out`.
struct WholeRun {
  ChildRun best;
  long peakBytes = 0;
  std::size_t outBytes = 0;
};

WholeRun wholeRun(const fs::path& tarnik, const fs::path& src, const std::vector<std::string>& options,
                  const fs::path& out, int runs) {
  std::vector<std::string> argv = {tarnik.string(), "translate", src.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(out.string());
  WholeRun w;
  for (int i = 0; i < runs; ++i) {
    fs::remove(out);
    ChildRun r = runChild(argv);
    w.peakBytes = std::max(w.peakBytes, r.peakBytes);
    if (i == 0 || !r.ok() || r.seconds < w.best.seconds) w.best = std::move(r);
    if (!w.best.ok()) break;
  }
  std::error_code ec;
  w.outBytes = fs::exists(out) ? fs::file_size(out, ec) : 0;
  return w;
}

// The 'parseResult' status of a fact file ("ok", "parseError", ..), or
// "declaration facts" for a normalised file without one.
std::string factFileResult(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  const std::size_t at = head.find("'parseResult'('");
  if (at == std::string::npos) return "declaration facts";
  const std::size_t from = at + 15;
  return head.substr(from, head.find('\'', from) - from);
}

// "above by N MB", to a tenth of a megabyte.
std::string aboveBy(double bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "above by %.1f MB", bytes / 1e6);
  return text;
}

void reportWholeRuns() {
  const fs::path tarnik = tarnikBinary();
  const InputFiles& in = inputFiles();
  if (!fs::exists(tarnik)) return;
  const fs::path swipl = onPath("swipl");
  // The front end's peak is measured in this benchmark's stage mode; the
  // program alone holds less than the benchmark alone.
  const long benchAlone = frontEndPeak(Stages::kEmpty, in.largest);
  const long programAlone = runChild({tarnik.string(), "--version"}).peakBytes;
  std::printf("== whole runs: tarnik translate F OPTIONS OUT (best of 3 by the clock; peak: the highest of the three, "
              "ru_maxrss; front end: the peak of lexing, parsing and, where the run renames, renaming F in a fresh "
              "process, less this benchmark alone (%.1f MB), plus the program alone (%.1f MB); "
              "bar: peak <= front end + 1.2 x output)\n",
              mb(benchAlone), mb(programAlone));
  struct Input {
    const char* name;
    const fs::path* plain;
    const fs::path* renamable;
  };
  for (const Input& input : {Input{"generated 50 MB", &in.generated, &in.renamableGenerated},
                             Input{"corpus mix", &in.mix, &in.renamableMix}}) {
    if (input.plain->empty() || input.renamable->empty()) continue;
    for (const fs::path* f : {input.plain, input.renamable}) {
      const double tCat = runChild({"/bin/cat", f->string()}).seconds;
      std::printf("%s: %s, %.1f MB (cat F: %.3f s)\n", input.name, f->filename().c_str(), mb(fs::file_size(*f)), tCat);
    }
    for (const WholeRunOutput& output : kWholeRunOutputs) {
      const fs::path& src = output.renames ? *input.renamable : *input.plain;
      const fs::path out = scratch() / "whole-run.out";
      const WholeRun w = wholeRun(tarnik, src, output.options, out, 3);
      const std::size_t inBytes = fs::file_size(src);
      std::printf("  %-22s on %-20s ", output.name, src.filename().c_str());
      if (!w.best.ok()) {
        std::printf("%s: %s\n", w.best.ending().c_str(), w.best.errLine().c_str());
        fs::remove(out);
        continue;
      }
      const long front = frontEndPeak(output.renames ? Stages::kHandOver : Stages::kParse, src) - benchAlone + programAlone;
      const double bar = static_cast<double>(front) + 1.2 * static_cast<double>(w.outBytes);
      const double t = w.best.seconds;
      std::printf("%6.3f s  in %6.1f MB/s  out %7.1f MB/s  output %7.1f MB%s\n", t, mb(inBytes) / t,
                  mb(w.outBytes) / t, mb(w.outBytes),
                  output.facts ? (" (" + factFileResult(out) + ")").c_str() : "");
      std::printf("  %-22s    peak %7.1f MB (%5.1f bytes per input byte)  front end %7.1f MB  bar %7.1f MB: %s\n", "",
                  mb(w.peakBytes), static_cast<double>(w.peakBytes) / static_cast<double>(inBytes), mb(front),
                  bar / 1e6,
                  w.peakBytes <= bar ? "within" : aboveBy(static_cast<double>(w.peakBytes) - bar).c_str());
      if (output.facts && !swipl.empty()) {
        const ChildRun load = runChild({swipl.string(), "--on-error=status", "-q", "-g",
                                        "consult('" + out.string() + "'),halt", "-t", "halt(1)"});
        std::printf("  %-22s    swipl loading it %7.3f s (%s), %.1f times the whole run (aimed at: at least 20)\n", "",
                    load.seconds, load.ending().c_str(), load.seconds / t);
      }
      fs::remove(out);
    }
  }
  if (swipl.empty()) std::printf("(swipl is not on PATH: no loading times)\n");
}

// Each deep or wide shape at full size through every output of the whole
// program, once: its time and how it ended.
void reportDeepWholeRuns() {
  const fs::path tarnik = tarnikBinary();
  if (!fs::exists(tarnik)) return;
  std::printf("== deep and wide inputs at full size through the whole program (one run each)\n");
  const fs::path src = scratch() / "deep.csp";
  const fs::path out = scratch() / "deep.out";
  for (const bench::DeepInput& shape : bench::deepInputs()) {
    const std::size_t n = std::strcmp(shape.name, "declarations") == 0 ? kDeclarations : kDeepItems;
    writeFile(src, shape.make(n));
    std::printf("%-16s %8zu items %7.1f MB\n", shape.name, n, mb(fs::file_size(src)));
    for (const WholeRunOutput& output : kWholeRunOutputs) {
      const std::string_view name = output.name;
      if (name == "--xmlOut" || name == "--rename --prettyOut") continue;  // what the others run already
      const WholeRun w = wholeRun(tarnik, src, output.options, out, 1);
      std::printf("  %-22s %8.3f s  %s", output.name, w.best.seconds, w.best.ending().c_str());
      if (w.best.ok())
        std::printf(", %.1f MB%s\n", mb(w.outBytes), output.facts ? (" (" + factFileResult(out) + ")").c_str() : "");
      else
        std::printf(": %s\n", w.best.errLine().c_str());
      fs::remove(out);
    }
  }
  fs::remove(src);
}

void reportDeepInputs() {
  std::printf("== deep and wide inputs at full size (lex, parse, XML in this process)\n");
  for (const bench::DeepInput& shape : bench::deepInputs()) {
    const std::size_t n = std::strcmp(shape.name, "declarations") == 0 ? kDeclarations : kDeepItems;
    const std::string text = shape.make(n);
    std::string outcome;
    const double t = secondsOf([&] { outcome = frontEnd(text, true); });
    std::printf("%-16s %8zu items %7.1f MB %7.3f s  %s\n", shape.name, n, mb(text.size()), t, outcome.c_str());
  }
}

void reportRenaming() {
  const InputFiles& in = inputFiles();
  std::printf("== renaming beside lexing and parsing (by the clock, best of 3; peaks in fresh processes, ru_maxrss)\n");
  const long base = frontEndPeak(Stages::kEmpty, in.largest);
  for (auto [name, file] : {std::pair{"renamable mix", &in.renamableMix}, {"renamable 50 MB", &in.renamableGenerated}}) {
    if (file->empty()) continue;
    std::optional<StageSeconds> best;
    long peakHandOver = 0;
    for (int run = 0; run < 3; ++run) {
      const FreshStages f = freshStages(Stages::kHandOver, *file);
      if (f.outcome != "ok") break;
      peakHandOver = std::max(peakHandOver, f.run.peakBytes);
      if (!best || f.seconds.total() < best->total()) best = f.seconds;
    }
    const FreshStages parse = freshStages(Stages::kParse, *file);
    const FreshStages keep = freshStages(Stages::kKeep, *file);
    const double m = mb(fs::file_size(*file));
    if (!best || parse.outcome != "ok" || keep.outcome != "ok") {
      std::printf("%-18s %7.1f MB: does not rename\n", name, m);
      continue;
    }
    std::printf("%-18s %7.1f MB  lexing %6.1f MB/s (%.3f s)  parsing %6.1f MB/s (%.3f s)  renaming %6.1f MB/s (%.3f s)\n",
                name, m, m / best->lex, best->lex, m / best->parse, best->parse, m / best->rename, best->rename);
    const auto above = [&](long p) { return mb(p - base); };
    const auto times = [&](long p) { return static_cast<double>(p - base) / static_cast<double>(parse.run.peakBytes - base); };
    std::printf("%-18s peak above the program alone: lexing+parsing %.1f MB; with renaming %.1f MB (%.2f times), "
                "keeping the parsed module %.1f MB (%.2f times)\n",
                "", above(parse.run.peakBytes), above(peakHandOver), times(peakHandOver), above(keep.run.peakBytes),
                times(keep.run.peakBytes));
  }
}

void writeInputs(const fs::path& dir) {
  fs::create_directories(dir);
  for (const bench::DeepInput& shape : bench::deepInputs()) {
    const std::size_t n = std::strcmp(shape.name, "declarations") == 0 ? kDeclarations : kDeepItems;
    writeFile(dir / (std::string(shape.name) + ".csp"), shape.make(n));
  }
  if (!inputs().generated.empty()) writeFile(dir / "generated-50MB.csp", inputs().generated);
  if (!inputs().largest.empty()) writeFile(dir / "largest-without-strings.csp", inputs().largest);
  if (!inputs().renamableGenerated.empty()) writeFile(dir / "renamable-50MB.csp", inputs().renamableGenerated);
  if (!inputs().renamableMix.empty()) writeFile(dir / "renamable-mix.csp", inputs().renamableMix);
}

// Stage benchmarks. Each stage's input is made once, outside the timing, and
// a parsed tree is released outside it too (the program leaves its tree to
// the system at exit). Timed by the clock: parsing and XML writing use
// several threads.
void BM_Lex(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = *text;  // lexPlain takes its text
    state.ResumeTiming();
    benchmark::DoNotOptimize(lexer::lexPlain(std::move(copy)));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void BM_Filter(benchmark::State& state, const std::string* text) {
  const lexer::TokenList list = lexer::tokensOrThrow(lexer::lexPlain(*text));
  for (auto _ : state) benchmark::DoNotOptimize(lexer::removeIgnoredToken(list.tokens));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

// Runs make() under the timing and releases its result outside it.
template <class F>
void timedWithoutRelease(benchmark::State& state, F make) {
  for (auto _ : state) {
    auto result = std::make_unique<decltype(make())>(make());
    benchmark::DoNotOptimize(*result);
    state.PauseTiming();
    result.reset();
    state.ResumeTiming();
  }
}

void BM_Parse(benchmark::State& state, const std::string* text) {
  const lexer::TokenList list = lexer::tokensOrThrow(lexer::lexPlain(*text));
  timedWithoutRelease(state, [&] { return parser::parse("bench", list.tokens); });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void BM_LexAndParse(benchmark::State& state, const std::string* text) {
  timedWithoutRelease(state, [&] {
    lexer::TokenList list = lexer::tokensOrThrow(lexer::lexPlain(*text));
    parser::ParseResult r = parser::parse("bench", list.tokens);
    return std::pair{std::move(list), std::move(r)};
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

// Renaming a parsed module handed over, as the program does; each
// iteration parses afresh outside the timing.
void BM_Rename(benchmark::State& state, const std::string* text) {
  const lexer::TokenList list = lexer::tokensOrThrow(lexer::lexPlain(*text));
  for (auto _ : state) {
    state.PauseTiming();
    auto parsed = std::make_unique<parser::ParseResult>(parser::parse("bench", list.tokens));
    state.ResumeTiming();
    std::unique_ptr<rename::RenameResult> r;
    support::runOnLargeStack(
        [&] { r = std::make_unique<rename::RenameResult>(rename::renameModule(std::get<1>(std::move(*parsed)))); });
    benchmark::DoNotOptimize(*r);
    state.PauseTiming();
    r.reset();
    parsed.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void BM_Xml(benchmark::State& state, const std::string* text) {
  const lexer::TokenList list = lexer::tokensOrThrow(lexer::lexPlain(*text));
  const auto module = std::get<1>(parser::parse("bench", list.tokens));
  for (auto _ : state) benchmark::DoNotOptimize(xml::moduleToXMLDocument(module));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void registerStages() {
  const Inputs& in = inputs();
  auto reg = [](const char* name, auto fn, const std::string* text) {
    benchmark::RegisterBenchmark(name, fn, text)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
  };
  if (!in.largest.empty()) {
    reg("Lex/largest", BM_Lex, &in.largest);
    reg("Filter/largest", BM_Filter, &in.largest);
  }
  if (!in.generated.empty()) {
    reg("Lex/generated50MB", BM_Lex, &in.generated);
    reg("Filter/generated50MB", BM_Filter, &in.generated);
    reg("Parse/generated50MB", BM_Parse, &in.generated);
    reg("LexAndParse/generated50MB", BM_LexAndParse, &in.generated);
    reg("Xml/generated50MB", BM_Xml, &in.generated);
  }
  for (auto [name, text] : {std::pair{"renamableMix", &in.renamableMix}, {"renamable50MB", &in.renamableGenerated}}) {
    if (text->empty()) continue;
    reg(("Lex/" + std::string(name)).c_str(), BM_Lex, text);
    reg(("Parse/" + std::string(name)).c_str(), BM_Parse, text);
    reg(("Rename/" + std::string(name)).c_str(), BM_Rename, text);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-inputs") == 0) {
    writeInputs(argv[2]);
    return 0;
  }
  if (argc >= 4 && std::strcmp(argv[1], "--launch") == 0) return launchHere(std::atof(argv[2]), argv + 3);
  if (argc == 4 && std::strcmp(argv[1], "--stages") == 0) {
    for (int how = 0; how < 4; ++how)
      if (std::strcmp(argv[2], kStageModes[how]) == 0) return runStagesHere(static_cast<Stages>(how), argv[3]);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (!inputs().largest.empty()) {
    reportFrontEndPeaks();
    reportWholeRuns();
    reportDeepInputs();
    reportDeepWholeRuns();
    reportRenaming();
  }
  scratch().removeAll();  // the written inputs, before the stage benchmarks
  registerStages();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
