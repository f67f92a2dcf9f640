#include "driver/command_line.h"

#include <CLI/CLI.hpp>

namespace tarnik::driver {
namespace {

// Raised from the version flags' callbacks; carries the text to print.
struct VersionRequested {
  std::string text;
};

constexpr const char* kInfoDetails = "print some information about the program";
constexpr const char* kTranslateDetails = "Parse a specification and write the parse result to a file.";

bool helpRequested(const CLI::App& app) {
  if (const CLI::Option* help = app.get_help_ptr(); help != nullptr && help->count() > 0) return true;
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (helpRequested(*sub)) return true;
  }
  return false;
}

// The facility's own requests, present in every mode. A version request
// gives way to a help request anywhere on the same command line.
void addBuiltInRequests(CLI::App& mode, const CLI::App& root) {
  mode.set_help_flag("--help", "Display help message");
  mode.add_flag_callback(
      "--version",
      [&root] {
        if (!helpRequested(root)) throw VersionRequested{summaryLine() + "\n"};
      },
      "Print version information");
  mode.add_flag_callback(
      "--numeric-version",
      [&root] {
        if (!helpRequested(root)) throw VersionRequested{std::string(kProgramVersion) + "\n"};
      },
      "Print just the version number");
}

void addPathOption(CLI::App& mode, const char* name, std::optional<std::string>& field,
                   const char* placeholder, const char* help) {
  mode.add_option_function<std::string>(
          name, [&field](const std::string& value) { field = value; }, help)
      ->type_name(placeholder);
}

// argParser: the declarative description of both modes. The fields it
// fills are those of `info` and `translate`; the root's own -v stands for
// the default mode, taken when no mode word is given.
struct ArgParser {
  CLI::App root{summaryLine(), "tarnik"};
  CLI::App* infoMode = nullptr;
  CLI::App* translateMode = nullptr;
  CLI::Option* rootVerbose = nullptr;
  Info info;
  Translate translate;

  ArgParser() {
    addBuiltInRequests(root, root);
    rootVerbose = root.add_flag("-v,--verbose", info.verbose, "verbose");
    root.require_subcommand(0, 1);

    infoMode = root.add_subcommand("info", kInfoDetails);
    addBuiltInRequests(*infoMode, root);
    infoMode->add_flag("-v,--verbose", info.verbose, "verbose");

    translateMode = root.add_subcommand("translate", kTranslateDetails);
    Translate& t = translate;
    addBuiltInRequests(*translateMode, root);
    translateMode->add_option("src", t.src)->required()->type_name("FILE");
    translateMode->add_flag("--rename", t.rename, "run renaming  on the AST");
    addPathOption(*translateMode, "--xmlOut", t.xmlOut, "FILE",
                  "optional: write a file with containing XML");
    addPathOption(*translateMode, "--prettyOut", t.prettyOut, "FILE",
                  "optional: prettyPrint to a file");
    addPathOption(*translateMode, "--addUnicode", t.addUnicode, "FILE",
                  "optional: replace some CSPM symbols with unicode");
    addPathOption(*translateMode, "--removeUnicode", t.removeUnicode, "FILE",
                  "optional: replace some unicode symbols with default CSPM encoding");
    addPathOption(*translateMode, "--prologOut", t.prologOut, "FILE",
                  "translate a CSP-M file to Prolog");
    addPathOption(*translateMode, "--prologOutNormalised", t.prologOutNormalised, "FILE",
                  "translate a CSP-M file to Prolog (AST in normal form, i.e. no source location "
                  "infos, no renamings, and no comments)");
    addPathOption(*translateMode, "--expressionToPrologTerm", t.expressionToPrologTerm, "STRING",
                  "translate a single CSP-M expression to Prolog");
    addPathOption(*translateMode, "--declarationToPrologTerm", t.declarationToPrologTerm, "STRING",
                  "translate a single CSP-M declaration to Prolog");
  }

  // Help for the mode that was named, or for the whole program.
  std::string helpText() const {
    if (infoMode->parsed() || translateMode->parsed()) return summaryLine() + "\n" + root.help();
    return root.help("", CLI::AppFormatMode::All);
  }
};

std::string malformed(const std::string& what) {
  return what + "\nRun with --help for more information.\n";
}

}  // namespace

std::string summaryLine() {
  return std::string("tarnik command line utility version ") + kProgramVersion;
}

std::variant<CommandLineError, ParsedCommandLine> parseCommandLine(
    const std::vector<std::string>& arguments) {
  ArgParser parser;
  // CLI11 takes its arguments last to first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    parser.root.parse(reversed);
  } catch (const VersionRequested& v) {
    return ParsedCommandLine{Info{}, std::nullopt, v.text};
  } catch (const CLI::CallForHelp&) {
    return ParsedCommandLine{Info{}, parser.helpText(), std::nullopt};
  } catch (const CLI::CallForAllHelp&) {
    return ParsedCommandLine{Info{}, parser.helpText(), std::nullopt};
  } catch (const CLI::ParseError& e) {
    return CommandLineError{malformed(e.what())};
  }
  // The mode word, when given, comes first: `-v translate ...` is the
  // default mode with a stray word.
  if (parser.rootVerbose->count() > 0 && (parser.infoMode->parsed() || parser.translateMode->parsed())) {
    const std::string word = parser.infoMode->parsed() ? "info" : "translate";
    return CommandLineError{malformed("The following argument was not expected: " + word)};
  }
  if (parser.translateMode->parsed()) return ParsedCommandLine{parser.translate, std::nullopt, std::nullopt};
  return ParsedCommandLine{parser.info, std::nullopt, std::nullopt};
}

}  // namespace tarnik::driver
