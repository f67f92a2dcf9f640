// Include expansion: a file's token list with every include directive
// replaced by the tokens of the file it names.

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "lexer/lexer.h"
#include "support/paths.h"
#include "support/text_file.h"

namespace tarnik::lexer {

namespace {

// A second guard behind the cycle check, for file systems whose identities
// cannot be trusted.
constexpr int kMaxIncludeDepth = 100;

struct FileIdentity {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> fileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

// One directive: tokens [first, last) of its file ("include", white space,
// the quoted name) and the name without its quotes.
struct Directive {
  std::size_t first;
  std::size_t last;
  std::string name;
};

// Finds every directive of a file, or the first ill-formed one.
std::variant<LexError, std::vector<Directive>> splitIncludes(const std::vector<Token>& toks) {
  std::vector<Directive> found;
  for (std::size_t i = 0; i < toks.size(); ++i) {
    if (toks[i].tokenClass != PrimToken::L_Include) continue;
    std::size_t j = i + 1;
    while (j < toks.size() && toks[j].tokenClass == PrimToken::T_WhiteSpace) ++j;
    if (j == toks.size()) return LexError{toks[i].tokenStart, "Include without filename at end of file"};
    if (toks[j].tokenClass != PrimToken::L_String) return LexError{toks[i].tokenStart, "Include without filename"};
    std::string_view s = toks[j].tokenString;
    found.push_back(Directive{i, j + 1, std::string(s.substr(1, s.size() - 2))});
    i = j;
  }
  return found;
}

class Expander {
 public:
  // Appends the expanded tokens of one file to the result.
  std::optional<LexError> expand(const std::string& path, std::string text, std::optional<FileIdentity> id) {
    LexResult r = lexPlain(std::move(text));
    if (auto* e = std::get_if<LexError>(&r)) return std::move(*e);
    TokenList& file = std::get<TokenList>(r);
    auto split = splitIncludes(file.tokens);
    if (auto* e = std::get_if<LexError>(&split)) return std::move(*e);
    const auto& directives = std::get<std::vector<Directive>>(split);

    if (depth_ == 0 && directives.empty()) {
      out_ = std::move(file);  // nothing to splice: keep the list as it is
      return std::nullopt;
    }
    out_.texts.insert(out_.texts.end(), file.texts.begin(), file.texts.end());
    if (id) open_.push_back(*id);
    std::size_t next = 0;
    std::size_t skippedAt = 0;
    for (const Directive& d : directives) {
      append(file, next, d.first, skippedAt);
      next = d.last;
      const Token& word = file.tokens[d.first];
      std::string target = getAbsoluteIncludeFileName(path, d.name);
      auto targetId = fileIdentity(target);
      if (targetId && std::find(open_.begin(), open_.end(), *targetId) != open_.end()) {
        return LexError{word.tokenStart, "Include cycle: " + target};
      }
      if (depth_ >= kMaxIncludeDepth) return LexError{word.tokenStart, "Include nesting too deep: " + target};
      ++depth_;
      auto err = expand(target, support::readTextFile(target), targetId);
      --depth_;
      if (err) return err;
    }
    append(file, next, file.tokens.size(), skippedAt);
    for (; skippedAt < file.skipped.size(); ++skippedAt) addSkipped(file.skipped[skippedAt].text);
    if (id) open_.pop_back();
    return std::nullopt;
  }

  TokenList take() { return std::move(out_); }

 private:
  // Copies tokens [from, to) of `file`, each preceded by the skipped text
  // that stood before it.
  void append(const TokenList& file, std::size_t from, std::size_t to, std::size_t& skippedAt) {
    for (std::size_t k = from; k < to; ++k) {
      while (skippedAt < file.skipped.size() && file.skipped[skippedAt].beforeToken <= k) {
        addSkipped(file.skipped[skippedAt++].text);
      }
      out_.tokens.push_back(file.tokens[k]);
    }
  }

  void addSkipped(std::string_view text) {
    out_.skipped.push_back(SkippedText{static_cast<std::uint32_t>(out_.tokens.size()), text});
  }

  TokenList out_;
  std::vector<FileIdentity> open_;  // the files whose expansion is in progress
  int depth_ = 0;
};

}  // namespace

std::string getAbsoluteIncludeFileName(const std::string& including, const std::string& name) {
  if (support::isAbsolutePath(name)) return name;
  std::vector<std::string> dirs = support::splitPath(including);
  if (!dirs.empty()) dirs.pop_back();
  std::vector<std::string> parts = support::splitPath(name);
  std::size_t up = 0;
  while (up < parts.size() && parts[up] == "..") ++up;
  // A leading ".." cancels a directory of the including path; above the
  // root it stays at the root, above a relative path it is kept.
  std::size_t kept = up;
  while (kept > 0 && !dirs.empty() && dirs.back() != ".." && dirs.back() != "/") {
    dirs.pop_back();
    --kept;
  }
  if (!dirs.empty() && dirs.back() == "/") kept = 0;
  dirs.insert(dirs.end(), kept, "..");
  dirs.insert(dirs.end(), parts.begin() + static_cast<std::ptrdiff_t>(up), parts.end());
  return support::joinPath(dirs);
}

LexResult lexInclude(const std::string& path, std::string utf8Text) {
  Expander ex;
  if (auto err = ex.expand(path, std::move(utf8Text), fileIdentity(path))) return std::move(*err);
  return ex.take();
}

TokenList tokensOrThrow(LexResult r) {
  if (auto* e = std::get_if<LexError>(&r)) throw LexException(std::move(*e));
  return std::move(std::get<TokenList>(r));
}

}  // namespace tarnik::lexer
