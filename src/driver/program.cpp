#include "driver/program.h"

#include <malloc.h>

#include <clocale>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/exception_handler.h"
#include "driver/exec_command.h"
#include "support/big_stack.h"
#include "support/output_file.h"
#include "support/text_file.h"

namespace tarnik::driver {
namespace {

// Help and version texts go out before the handler is installed; a failed
// write still must not end with status 0.
int writeRequestedText(const std::string& text) {
  try {
    support::writeStandardStream(1, text);
    return 0;
  } catch (const support::IoError& e) {
    writeStderr(std::string(e.what()) + "\n");
    return 1;
  }
}

}  // namespace

int runProgram(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // The outputs are made in runs on several threads, each of some
  // megabytes, and then joined; a run released after it is copied must
  // leave the process at once, or the join holds every output twice.
  // Blocks of a mebibyte and more are therefore mapped on their own, never
  // kept in the allocator's per-thread pools (which it would otherwise do
  // for blocks up to 32 MiB once it has seen such blocks released).
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // Each thread's heap grows in steps of a few mebibytes rather than of a
  // few pages: every step changes the process's mappings, which waits for
  // (and stops) the page faults of all the other threads.
  mallopt(M_TOP_PAD, 4 << 20);
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

  const auto parsed = parseCommandLine(arguments);
  if (const auto* error = std::get_if<CommandLineError>(&parsed)) {
    writeStderr(error->message);
    return 1;
  }
  const ParsedCommandLine& request = std::get<ParsedCommandLine>(parsed);
  if (request.helpText) return writeRequestedText(*request.helpText);
  if (request.versionText) return writeRequestedText(*request.versionText);

  installInterruptReport();
  try {
    // The front end recurses as deep as the input nests.
    handleException([&] { support::withLargeStack([&] { execCommand(request.args); }); });
  } catch (const ExitRequest& exit) {
    return exit.status;
  }
  return 0;
}

}  // namespace tarnik::driver
