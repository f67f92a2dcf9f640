/*
 * Builds scoping errors that own copies of the tokens and texts their location points to, and
 * renders such an error as record text.
 */
#include "rename/rename.h"

#include "syntax/record_notation.h"

namespace tarnik::rename {

// Copies of the tokens a location refers to, with their texts.
struct RenameError::OwnTokens {
  lexer::Token first;
  lexer::Token last;
  std::string firstText;
  std::string lastText;
};

namespace {

// A token that views `text` instead of its list's text.
lexer::Token viewing(const lexer::Token& t, const std::string& text) {
  // The result only views `text`, which must outlive it and stay at its address.
  lexer::Token out = t;
  out.tokenString = text;
  return out;
}

}  // namespace

RenameError::RenameError(std::string msg, const syntax::SrcLoc& loc)
    : renameErrorMsg(std::move(msg)), renameErrorLoc(loc) {
  if (const auto* span = std::get_if<syntax::TokSpan>(&loc.alt)) {
    auto own = std::make_shared<OwnTokens>();
    // Texts are copied before the tokens that view them, straight into the heap object: a short
    // string moved later could leave its view dangling.
    own->firstText = std::string(span->first().tokenString);
    own->lastText = std::string(span->last().tokenString);
    own->first = viewing(span->first(), own->firstText);
    own->last = viewing(span->last(), own->lastText);
    renameErrorLoc = syntax::mkTokSpan(own->first, own->last);
    // Moving the pointer leaves the tokens where they are, so the location stays valid; copies of
    // the error share them.
    tokens_ = std::move(own);
  } else if (const auto* pos = std::get_if<syntax::TokPos>(&loc.alt)) {
    auto own = std::make_shared<OwnTokens>();
    own->firstText = std::string(pos->tok().tokenString);
    own->first = viewing(pos->tok(), own->firstText);
    renameErrorLoc = syntax::mkTokPos(own->first);
    tokens_ = std::move(own);
  }
}

std::string recordNotation(const RenameError& e) {
  return syntax::recordText("RenameError", {{"renameErrorMsg", syntax::recordNotation(e.renameErrorMsg)},
                                            {"renameErrorLoc", syntax::recordNotation(e.renameErrorLoc)}});
}

}  // namespace tarnik::rename
