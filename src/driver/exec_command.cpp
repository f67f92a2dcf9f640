#include "driver/exec_command.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "driver/pipeline.h"
#include "lexer/unicode_symbols.h"
#include "support/output_file.h"
#include "xml/xml.h"

namespace tarnik::driver {
namespace {

const std::string kInfoText = std::string("Versions :\n") +
                              "  tarnik command line utility : " + kProgramVersion + "\n" +
                              "  Brevold                     : " + kFrontEndVersion + "\n" +
                              "  Quanzel                     : " + kTranslationVersion + "\n" +
                              "\n"
                              "Usage examples:\n"
                              "  tarnik --help\n"
                              "  tarnik info\n"
                              "  tarnik translate\n";

constexpr std::string_view kNoOutputWarning =
    "No output option is set\n"
    "Set '--xmlOut', '--prettyOut' or an other output option\n";

// Raised where a step needs a stage that this build does not contain yet.
// It is the one place to replace as the stages arrive.
struct StageNotBuilt : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void stageNotBuilt(std::string_view option, std::string_view stage) {
  throw StageNotBuilt("tarnik: " + std::string(option) + " needs the " + std::string(stage) +
                      ", which this version of tarnik does not include");
}

bool hasOutputOption(const Translate& t) {
  return t.xmlOut || t.prettyOut || t.addUnicode || t.removeUnicode || t.prologOut ||
         t.prologOutNormalised || t.expressionToPrologTerm || t.declarationToPrologTerm;
}

template <class Phase>
void writeSyntaxTreeOutputs(const Translate& t, const syntax::Module<Phase>& module) {
  if (t.xmlOut) {
    support::writeOutputFile(*t.xmlOut, xml::moduleToXMLDocument(module), support::OutputEncoding::Locale);
  }
  if (t.prettyOut) stageNotBuilt("--prettyOut", "CSPM pretty printer");
}

// Releasing a large tree node by node takes about as long as writing it
// out, and the process ends right after the outputs are written. So the
// last tree parsed is kept, and taken back by the system at exit; a later
// run in the same process releases the one before.
void keepUntilExit(std::unique_ptr<ParsedModule> parsed) {
  static ParsedModule* kept = nullptr;
  delete std::exchange(kept, parsed.release());
}

// One parse (and renaming) serves both files.
void syntaxTreeOutputs(const Translate& t) {
  auto parsed = std::make_unique<ParsedModule>(parseFile(t.src));
  if (t.rename) stageNotBuilt("--rename", "renamer");
  writeSyntaxTreeOutputs(t, parsed->module);
  keepUntilExit(std::move(parsed));
}

void tokenStreamOutputs(const Translate& t) {
  const lexer::TokenList tokens = lexFile(t.src);
  if (t.addUnicode) {
    support::writeOutputFile(*t.addUnicode, lexer::unicodeText(tokens), support::OutputEncoding::Utf8);
  }
  if (t.removeUnicode) {
    support::writeOutputFile(*t.removeUnicode, lexer::asciiText(tokens), support::OutputEncoding::Locale);
  }
}

// The first Prolog option present, and only that one, ends the run.
void prologOutput(const Translate& t) {
  if (t.prologOut) stageNotBuilt("--prologOut", "Prolog translation");
  if (t.prologOutNormalised) stageNotBuilt("--prologOutNormalised", "Prolog translation");
  if (t.expressionToPrologTerm) stageNotBuilt("--expressionToPrologTerm", "Prolog translation");
  if (t.declarationToPrologTerm) stageNotBuilt("--declarationToPrologTerm", "Prolog translation");
}

void writeStdout(std::string_view text) { support::writeStandardStream(1, text); }

void translate(const Translate& t) {
  if (!hasOutputOption(t)) {
    writeStdout(kNoOutputWarning);
    return;
  }
  if (t.xmlOut || t.prettyOut) syntaxTreeOutputs(t);
  if (t.addUnicode || t.removeUnicode) tokenStreamOutputs(t);
  prologOutput(t);
}

}  // namespace

std::string_view infoText() { return kInfoText; }

void execCommand(const Args& args) {
  if (std::holds_alternative<Info>(args)) {
    writeStdout(kInfoText);
  } else {
    translate(std::get<Translate>(args));
  }
}

}  // namespace tarnik::driver
