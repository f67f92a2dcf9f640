#include "driver/program.h"

#include <clocale>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/exception_handler.h"
#include "driver/exec_command.h"
#include "support/allocator.h"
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
  support::setUpAllocator();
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
