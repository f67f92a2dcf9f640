#include "driver/exception_handler.h"

#include <signal.h>
#include <unistd.h>

#include <new>

#include "lexer/token.h"
#include "parser/parse_error.h"
#include "rename/rename.h"
#include "support/fatal.h"
#include "support/output_file.h"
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

extern "C" void onInterrupt(int signal) {
  if (!support::removeOutputInProgress(signal)) return;
  ssize_t ignored = ::write(2, kInterruptReport, sizeof kInterruptReport - 1);
  (void)ignored;
  ::_exit(1);
}

// The run then ends by the signal, as it would have without the handler.
extern "C" void onTermination(int signal) {
  if (!support::removeOutputInProgress(signal)) return;
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// A signal ignored when the run started (under nohup, or in a background
// job) stays ignored.
void handle(int signal, void (*handler)(int)) {
  struct sigaction action{};
  if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) return;
  action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
  ::sigaction(signal, &action, nullptr);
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
      if (depth == kMaxNestedReports) throw ExitRequest{1};
      error = std::current_exception();
    }
  }
  if (!report) std::rethrow_exception(error);
  writeStderr(*report);
  throw ExitRequest{1};
}

void installInterruptReport() {
  handle(SIGINT, onInterrupt);
  handle(SIGTERM, onTermination);
  handle(SIGHUP, onTermination);
}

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
