// The top-level handler: every error that escapes a mode becomes a report
// on standard error and exit status 1.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace tarnik::driver {

// A request to end the process with `status`. Steps that finish the run
// themselves raise it; the handler passes it on unchanged and main returns
// the status.
struct ExitRequest {
  int status = 0;
};

// The lines allHandler writes for one error, in its fixed order of kinds:
// exit request (none: std::nullopt), LexError, ParseError, RenameError,
// fatal error call, asynchronous exception, input/output failure, any other
// error. Producing a report can itself fail; handleException then reports
// that error instead.
std::optional<std::string> errorReport(std::exception_ptr error);

// Writes the report of `error` to standard error and raises ExitRequest{1};
// an ExitRequest is raised again unchanged.
[[noreturn]] void reportAndExit(std::exception_ptr error);

// Runs `action` under allHandler and returns what it returns.
template <class Action>
decltype(auto) handleException(Action&& action) {
  try {
    return std::forward<Action>(action)();
  } catch (...) {
    reportAndExit(std::current_exception());
  }
}

// From now on an interrupt from the terminal cleans up the output being
// written (its hidden file removed, a file written in place emptied),
// reports "AsyncException (Pressing CRTL-C ?)" and "user interrupt" and
// ends the process with status 1; every other signal that would end the
// process, and was not ignored when it started, cleans up too and then
// ends it as the signal would have.
void installInterruptReport();

// Writes UTF-8 text to standard error in the locale's encoding (as UTF-8
// where the locale cannot encode it, so that a report is never lost).
void writeStderr(const std::string& utf8Text);

}  // namespace tarnik::driver
