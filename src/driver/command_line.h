// The command-line description and its parse into `Args`.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "driver/args.h"

namespace tarnik::driver {

// A command line that names no mode, a flag its mode lacks, a missing
// value or a missing source file. `message` is the complete text for
// standard error, line break included.
struct CommandLineError {
  std::string message;
};

// A well-formed command line. When a help or a version text is present the
// program writes it unchanged and runs no mode; help wins over version.
struct ParsedCommandLine {
  Args args;
  std::optional<std::string> helpText;
  std::optional<std::string> versionText;
};

// The title line of the help and version texts.
std::string summaryLine();

// Parses the arguments after the program name.
std::variant<CommandLineError, ParsedCommandLine> parseCommandLine(
    const std::vector<std::string>& arguments);

}  // namespace tarnik::driver
