#include "driver/exception_handler.h"

#include <signal.h>
#include <unistd.h>

#include <new>
#include <vector>

#include "lexer/token.h"
#include "parser/parse_error.h"
#include "rename/rename.h"
#include "support/fatal.h"
#include "support/output_file.h"
#include "support/output_signals.h"
#include "support/string_literal.h"
#include "support/text_file.h"
#include "syntax/record_notation.h"

namespace tarnik::driver {
namespace {

constexpr char kAsyncHeading[] = "AsyncException (Pressing CRTL-C ?)";
constexpr char kInterruptReport[] = "AsyncException (Pressing CRTL-C ?)\nuser interrupt\n";

std::string lines(std::initializer_list<std::string_view> items) {
  std::string out;
  for (std::string_view item : items) {
    out += item;
    out += '\n';
  }
  return out;
}

// The signals whose default action ends the process: the standard ones and
// the real-time ones (those the C library keeps for itself below SIGRTMIN
// aside).
std::vector<int> endingSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
                              SIGSEGV, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGSTKFLT, SIGIO,
                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR, SIGSYS};
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
  return signals;
}

// The action each signal had when the run began.
struct sigaction startAction[NSIG];

// An interrupt is reported and ends the run with status 1; any other
// signal, once the output in progress is cleaned up, ends the run as it
// would have without the handler (a sanitizer's handler, say, reports it).
extern "C" void onEndingSignal(int signal, siginfo_t* info, void*) {
  // A fault of the running code comes again when the handler returns.
  const bool fault =
      (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE) && info->si_code > 0;
  support::cleanUpForSignal(signal, fault);
  if (signal == SIGINT) {
    ssize_t ignored = ::write(2, kInterruptReport, sizeof kInterruptReport - 1);
    (void)ignored;
    ::_exit(1);
  }
  ::sigaction(signal, &startAction[signal], nullptr);
  if (!fault) ::raise(signal);
}

// The fourth line of a syntax-error report. The placeholder token, which
// stands for "no token", shows as an empty text.
std::string atToken(const lexer::Token& t) {
  return "at token : " + support::stringLiteral(t.isSentinel() ? std::string_view() : t.tokenString.view());
}

// A report that raises while it is produced is replaced by the report of
// that error; the bound stops a report that keeps failing.
constexpr int kMaxNestedReports = 8;

}  // namespace

// Rethrows the error to sort it by type. The first matching clause wins, so the specific types
// must stay above std::exception.
std::optional<std::string> errorReport(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ExitRequest&) {
    return std::nullopt;
  } catch (const lexer::LexException& e) {
    return lines({"lexError", lexer::pprintAlexPosn(e.err.lexEPos), e.err.lexEMsg});
  } catch (const parser::ParseException& e) {
    const parser::ParseError& p = e.err;
    return lines({"parseError", p.parseErrorMsg, lexer::pprintAlexPosn(p.parseErrorPos), atToken(p.parseErrorToken)});
  } catch (const rename::RenameException& e) {
    return lines({"renameError", e.err.renameErrorMsg, syntax::recordNotation(e.err.renameErrorLoc)});
  } catch (const support::FatalError& e) {
    return lines({"unexpected error call", e.what()});
  } catch (const std::bad_alloc&) {
    return lines({kAsyncHeading, "heap overflow"});
  } catch (const support::IoError& e) {
    return lines({e.what()});
  } catch (const std::exception& e) {
    return lines({e.what()});
  } catch (...) {
    return lines({"unknown exception"});
  }
}

void reportAndExit(std::exception_ptr error) {
  std::optional<std::string> report;
  for (int depth = 0;; ++depth) {
    try {
      report = errorReport(error);
      break;
    } catch (...) {
      // Depth runs from 0 to 8, so after nine failed attempts the run ends with status 1 and no
      // report.
      if (depth == kMaxNestedReports) throw ExitRequest{1};
      error = std::current_exception();
    }
  }
  // No report means the error is an ExitRequest, which keeps its own status.
  if (!report) std::rethrow_exception(error);
  writeStderr(*report);
  throw ExitRequest{1};
}

void installInterruptReport() {
  struct sigaction action{};
  action.sa_sigaction = onEndingSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  const std::vector<int> signals = endingSignals();
  for (const int s : signals) sigaddset(&action.sa_mask, s);
  // A signal ignored when the run started (under nohup, or in a background
  // job) stays ignored.
  for (const int s : signals) {
    if (::sigaction(s, nullptr, &startAction[s]) == 0 && startAction[s].sa_handler != SIG_IGN) {
      ::sigaction(s, &action, nullptr);
    }
  }
}

// Swallows IoError from both steps, since one escaping here would replace the ExitRequest that
// reportAndExit raises next.
void writeStderr(const std::string& utf8Text) {
  std::string bytes;
  try {
    bytes = support::encodeLocaleText(utf8Text, "<stderr>");
  } catch (const support::IoError&) {
    bytes = utf8Text;
  }
  try {
    support::writeStandardStream(2, bytes);
  } catch (const support::IoError&) {
    // Nowhere left to say it; the exit status still tells.
  }
}

}  // namespace tarnik::driver
