#include "driver/exec_command.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "driver/exception_handler.h"
#include "driver/pipeline.h"
#include "driver/translate_to_prolog.h"
#include "lexer/unicode_symbols.h"
#include "pretty/pretty.h"
#include "support/output_file.h"
#include "support/text_file.h"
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

template <class Phase>
void writeSyntaxTreeOutputs(const Translate& t, const syntax::Module<Phase>& module) {
  if (t.xmlOut) {
    support::writeOutputFile(*t.xmlOut, xml::moduleToXMLDocument(module), support::OutputEncoding::Locale);
  }
  if (t.prettyOut) {
    support::writeOutputLines(*t.prettyOut, pretty::prettyTexts(module), support::OutputEncoding::Locale);
  }
}

// The trees of the syntax-tree outputs: the parsed module with its tokens,
// and the renamed one, which refers to the same tokens.
struct SyntaxTrees {
  ParsedModule parsed;
  std::optional<syntax::Module<syntax::FromRenaming>> renamed;
};

// Releasing a large tree node by node takes about as long as writing it
// out, and the process ends right after the outputs are written. So the
// last trees made are kept, and taken back by the system at exit; a later
// run in the same process releases the ones before.
void keepUntilExit(std::unique_ptr<SyntaxTrees> trees) {
  static SyntaxTrees* kept = nullptr;
  delete std::exchange(kept, trees.release());
}

// One parse (and renaming) serves both files.
void syntaxTreeOutputs(const Translate& t) {
  auto trees = std::make_unique<SyntaxTrees>(SyntaxTrees{parseFile(t.src), std::nullopt});
  if (t.rename) {
    // The parsed tree is not needed after renaming: handed over, it is
    // patched in place.
    trees->renamed = eitherToExc(rename::renameModule(std::move(trees->parsed.module))).module;
    writeSyntaxTreeOutputs(t, *trees->renamed);
  } else {
    writeSyntaxTreeOutputs(t, trees->parsed.module);
  }
  keepUntilExit(std::move(trees));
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
  // For the single terms the source "no-file" stands for no file.
  const std::optional<std::string> termSource = t.src == "no-file" ? std::nullopt : std::optional(t.src);
  int status = 0;
  if (t.prologOut) {
    status = translateToProlog(t.src, *t.prologOut);
  } else if (t.prologOutNormalised) {
    status = translateToPrologNormalised(t.src, *t.prologOutNormalised);
  } else if (t.expressionToPrologTerm) {
    status = translateExpToPrologTerm(termSource, *t.expressionToPrologTerm);
  } else if (t.declarationToPrologTerm) {
    status = translateDeclToPrologTerm(termSource, *t.declarationToPrologTerm);
  } else {
    return;
  }
  throw ExitRequest{status};
}

void writeStdout(std::string_view text) { support::writeStandardStream(1, text); }

void translate(const Translate& t) {
  const bool syntaxTree = t.xmlOut || t.prettyOut;
  const bool tokenStream = t.addUnicode || t.removeUnicode;
  const bool prolog = t.prologOut || t.prologOutNormalised || t.expressionToPrologTerm || t.declarationToPrologTerm;
  if (!syntaxTree && !tokenStream && !prolog) {
    writeStdout(kNoOutputWarning);
    return;
  }
  // Each step reads the source (and its included files) itself, but gets
  // the text the first read gave: an output written over the source, or a
  // source that can be read only once, gives every step the same text.
  const support::RunReads once(int{syntaxTree} + int{tokenStream} + int{prolog} > 1);
  if (syntaxTree) syntaxTreeOutputs(t);
  if (tokenStream) tokenStreamOutputs(t);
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
