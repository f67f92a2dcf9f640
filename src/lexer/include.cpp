// Include expansion: a file's token list with every include directive
// replaced by the tokens of the file it names.

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "lexer/lexer.h"
#include "support/big_stack.h"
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

// The index of the first include token, or the list's size. A long list
// is looked through in parts on several threads: most files include
// nothing, and the list takes some ten bytes per byte of source.
std::size_t firstInclude(const TokenVector& toks) {
  const support::Parts parts(toks.size(), std::size_t{1} << 18);
  std::vector<std::size_t> first(parts.count(), toks.size());
  parts.run([&](std::size_t k, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && first[k] == toks.size(); ++i)
      if (toks[i].tokenClass == PrimToken::L_Include) first[k] = i;
  });
  return *std::min_element(first.begin(), first.end());
}

// Finds every directive of a file, or the first ill-formed one.
std::variant<LexError, std::vector<Directive>> splitIncludes(const TokenVector& toks) {
  std::vector<Directive> found;
  for (std::size_t i = firstInclude(toks); i < toks.size(); ++i) {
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

// A run [from, to) of a file's own tokens, which lands at index `at` of the
// expanded list.
struct Run {
  std::size_t from;
  std::size_t to;
  std::size_t at;
  std::size_t size() const { return to - from; }
};

// Where the pieces of an expanded list land: the runs of own tokens around
// the n directives (n + 1 of them, some maybe empty), and between them the
// n included lists.
struct Layout {
  static constexpr std::size_t kOwn = static_cast<std::size_t>(-1);
  std::vector<Run> runs;
  std::vector<std::size_t> includedAt;
  std::size_t total = 0;
  std::size_t largest = kOwn;  // the included list with most tokens, or kOwn if the own runs have more
};

Layout layout(const TokenList& file, const std::vector<Directive>& directives, const std::vector<TokenList>& included) {
  Layout l;
  std::size_t next = 0;
  std::size_t own = 0;
  std::size_t largestSize = 0;
  for (std::size_t i = 0;; ++i) {
    const Run run{next, i < directives.size() ? directives[i].first : file.tokens.size(), l.total};
    l.runs.push_back(run);
    l.total += run.size();
    own += run.size();
    if (i == directives.size()) break;
    const std::size_t n = included[i].tokens.size();
    l.includedAt.push_back(l.total);
    l.total += n;
    if (n > largestSize) {
      largestSize = n;
      l.largest = i;
    }
    next = directives[i].last;
  }
  if (own >= largestSize) l.largest = Layout::kOwn;
  return l;
}

// The skipped text of the expanded list. Text skipped before one of the
// file's own tokens stays before it; text skipped before a directive moves
// after the included tokens, before the next own token.
std::vector<SkippedText> spliceSkipped(const TokenList& file, const std::vector<TokenList>& included, const Layout& l) {
  std::vector<SkippedText> out;
  auto add = [&out](std::size_t before, std::string_view text) {
    out.push_back(SkippedText{static_cast<std::uint32_t>(before), text});
  };
  std::size_t sk = 0;
  for (std::size_t r = 0; r < l.runs.size(); ++r) {
    const Run& run = l.runs[r];
    for (; run.size() > 0 && sk < file.skipped.size() && file.skipped[sk].beforeToken < run.to; ++sk) {
      add(run.at + std::max<std::size_t>(file.skipped[sk].beforeToken, run.from) - run.from, file.skipped[sk].text);
    }
    if (r == included.size()) break;
    for (const SkippedText& s : included[r].skipped) add(l.includedAt[r] + s.beforeToken, s.text);
  }
  for (; sk < file.skipped.size(); ++sk) add(l.total, file.skipped[sk].text);
  return out;
}

TokenVector::iterator at(TokenVector& v, std::size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(i); }

void release(TokenVector& v) { TokenVector().swap(v); }

// The file's tokens with each directive replaced by the included list. A
// token list takes some ten bytes per byte of source, so a second copy of a
// large file would cost about as much time and memory as lexing it: the
// largest of the lists is kept, when it has room for the others, and they
// are copied into it. Each included list is released once copied.
TokenVector spliceTokens(TokenList& file, std::vector<TokenList>& included, const Layout& l) {
  auto copyIncluded = [&](TokenVector& out, std::size_t i) {
    std::copy(included[i].tokens.begin(), included[i].tokens.end(), at(out, l.includedAt[i]));
    release(included[i].tokens);
  };
  const TokenVector& largest = l.largest == Layout::kOwn ? file.tokens : included[l.largest].tokens;
  if (largest.capacity() < l.total) {
    TokenVector out;
    out.reserve(l.total);
    for (std::size_t r = 0; r < l.runs.size(); ++r) {
      out.insert(out.end(), at(file.tokens, l.runs[r].from), at(file.tokens, l.runs[r].to));
      if (r == included.size()) break;
      out.insert(out.end(), included[r].tokens.begin(), included[r].tokens.end());
      release(included[r].tokens);
    }
    return out;
  }
  if (l.largest == Layout::kOwn) {
    // The own tokens are first closed up over the directives, left to
    // right, then moved right to their places, right to left, so that none
    // is overwritten before it has moved.
    TokenVector out = std::move(file.tokens);
    std::size_t kept = 0;
    for (const Run& run : l.runs) {
      if (kept != run.from) std::move(at(out, run.from), at(out, run.to), at(out, kept));
      kept += run.size();
    }
    out.resize(l.total);
    for (std::size_t r = l.runs.size(); r-- > 0;) {
      const Run& run = l.runs[r];
      kept -= run.size();
      if (kept != run.at) std::move_backward(at(out, kept), at(out, kept + run.size()), at(out, run.at + run.size()));
      if (r > 0) copyIncluded(out, r - 1);
    }
    return out;
  }
  // An included list is the largest: its tokens move right to their
  // place, and the rest are copied around them.
  TokenVector out = std::move(included[l.largest].tokens);
  const std::size_t n = out.size();
  out.resize(l.total);
  if (l.includedAt[l.largest] != 0) std::move_backward(at(out, 0), at(out, n), at(out, l.includedAt[l.largest] + n));
  for (std::size_t r = 0; r < l.runs.size(); ++r) {
    const Run& run = l.runs[r];
    std::copy(at(file.tokens, run.from), at(file.tokens, run.to), at(out, run.at));
    if (r < included.size() && r != l.largest) copyIncluded(out, r);
  }
  return out;
}

class Expander {
 public:
  explicit Expander(std::size_t limit) : limit_(limit) {}

  // The tokens of one file with its directives expanded, or the first error.
  LexResult expand(const std::string& path, std::string text, std::optional<FileIdentity> id) {
    LexResult r = lexPlain(std::move(text));
    if (std::holds_alternative<LexError>(r)) return r;
    TokenList& file = std::get<TokenList>(r);
    auto split = splitIncludes(file.tokens);
    if (auto* e = std::get_if<LexError>(&split)) return std::move(*e);
    const auto& directives = std::get<std::vector<Directive>>(split);
    if (directives.empty()) return r;

    if (id) open_.push_back(*id);
    std::vector<TokenList> included;
    included.reserve(directives.size());
    for (const Directive& d : directives) {
      const Token& word = file.tokens[d.first];
      std::string target = getAbsoluteIncludeFileName(path, d.name);
      auto targetId = fileIdentity(target);
      if (targetId && std::find(open_.begin(), open_.end(), *targetId) != open_.end()) {
        return LexError{word.tokenStart, "Include cycle: " + target};
      }
      if (depth_ >= kMaxIncludeDepth) return LexError{word.tokenStart, "Include nesting too deep: " + target};
      auto text = readSource(target, limit_);
      if (auto* e = std::get_if<LexError>(&text)) return std::move(*e);
      ++depth_;
      LexResult sub = expand(target, std::get<std::string>(std::move(text)), targetId);
      --depth_;
      if (std::holds_alternative<LexError>(sub)) return sub;
      included.push_back(std::get<TokenList>(std::move(sub)));
    }
    if (id) open_.pop_back();

    const Layout l = layout(file, directives, included);
    TokenList out;
    out.skipped = spliceSkipped(file, included, l);
    out.tokens = spliceTokens(file, included, l);
    out.texts = std::move(file.texts);
    for (TokenList& in : included) out.texts.insert(out.texts.end(), in.texts.begin(), in.texts.end());
    return out;
  }

 private:
  const std::size_t limit_;         // of each included file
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

LexResult lexInclude(const std::string& path, std::string utf8Text, std::size_t limit) {
  return Expander(limit).expand(path, std::move(utf8Text), fileIdentity(path));
}

std::variant<LexError, std::string> readSource(const std::string& path, std::size_t limit) {
  try {
    return support::readTextFile(path, limit);
  } catch (const support::InputTooLarge& e) {
    return LexError{alexStartPos, e.what()};
  }
}

TokenList tokensOrThrow(LexResult r) {
  if (auto* e = std::get_if<LexError>(&r)) throw LexException(std::move(*e));
  return std::move(std::get<TokenList>(r));
}

}  // namespace tarnik::lexer
