// The Prolog outputs of `translate`: the fact file of --prologOut and
// --prologOutNormalised, and the single term of --expressionToPrologTerm
// and --declarationToPrologTerm. Each runs the whole front end itself and
// ends the run: it returns the exit status. They recurse as deep as the
// input nests: call them on the large stack.
#pragma once

#include <optional>
#include <string>

namespace tarnik::driver {

enum class FactFileForm {
  Full,        // locations and unique names, pragma, comment and symbol facts
  Normalised,  // the declaration facts alone, without locations, names as written
};

// The whole text of the fact file of the source at `src`; a failure while
// it is read, lexed, parsed, renamed or translated gives instead the
// header and the one 'parseResult' fact of that failure.
std::string factFileText(const std::string& src, FactFileForm form);

// Writes factFileText to the file `out`. Status 0 once it is written, also
// for a source with errors, which the file reports; status 1 when it cannot
// be written, after "output-file not written" and the failure's text on
// standard error.
int translateToProlog(const std::string& src, const std::string& out);
int translateToPrologNormalised(const std::string& src, const std::string& out);

// The text is read as a further declaration of the source file (none when
// `src` is absent): an expression as the right-hand side of
// x__entrypoint_expression, a declaration as it stands. On success its term
// and "." go to standard output, with no line break, and the status is 0;
// on any failure one line of the failure's text goes to standard error and
// the status is 1.
int translateExpToPrologTerm(const std::optional<std::string>& src, const std::string& expression);
int translateDeclToPrologTerm(const std::optional<std::string>& src, const std::string& declaration);

}  // namespace tarnik::driver
