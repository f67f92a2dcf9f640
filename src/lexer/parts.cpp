#include "lexer/parts.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "lexer/scanner.h"
#include "support/big_stack.h"
#include "support/prefault.h"

namespace tarnik::lexer {

namespace {

// Where parts begin: 0 and then offsets just after newlines, ascending,
// each the first after an even share of the text.
std::vector<std::size_t> partStarts(std::string_view text, std::size_t partBytes) {
  std::vector<std::size_t> starts{0};
  const std::size_t parts = std::max<std::size_t>(1, text.size() / std::max<std::size_t>(1, partBytes));
  for (std::size_t k = 1; k < parts; ++k) {
    const std::size_t from = std::max(k * text.size() / parts, starts.back());
    const void* nl = std::memchr(text.data() + from, '\n', text.size() - from);
    if (nl == nullptr) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1;
    if (at == text.size()) break;
    starts.push_back(at);
  }
  return starts;
}

// The newline that ends each part but the last reads as the 0 that ends a
// text while the parts are scanned.
class EndedParts {
 public:
  EndedParts(std::string& text, const std::vector<std::size_t>& starts) : text_(text), starts_(starts) {
    for (std::size_t k = 1; k < starts_.size(); ++k) text_[starts_[k] - 1] = '\0';
  }
  ~EndedParts() {
    for (std::size_t k = 1; k < starts_.size(); ++k) text_[starts_[k] - 1] = '\n';
  }
  EndedParts(const EndedParts&) = delete;
  EndedParts& operator=(const EndedParts&) = delete;

 private:
  std::string& text_;
  const std::vector<std::size_t>& starts_;
};

struct alignas(64) Part {
  ScanOutput out;
  std::optional<LexError> error;
};

// A scan's output and where it lands in the whole list: its ids, offsets
// and lines are moved by as much as the text before it holds. A part
// scanned by itself lacks the token of the newline that ends it, which
// comes after its tokens.
struct Segment {
  ScanOutput* out;
  const char* newline;  // the newline after it, or null
  std::int32_t firstId;
  std::int32_t charOffset;
  std::int32_t lineOffset;
};

class Joiner {
 public:
  // Appends a scan's output, followed by the token of the newline at
  // `newline` unless that is null.
  void add(ScanOutput& out, const char* newline) {
    const bool newlineAfter = newline != nullptr;
    segments_.push_back(Segment{&out, newline, id_, chars_, lines_});
    const ScanEnd& e = out.end;
    id_ += e.tokens + (newlineAfter ? 1 : 0);
    chars_ += e.chars + (newlineAfter ? 1 : 0);
    lines_ += e.line - (newlineAfter ? 0 : 1);
  }

  // An error of a scan that begins where the next segment would.
  LexError placed(LexError e) const {
    e.lexEPos.alexPos += chars_;
    e.lexEPos.alexLine += lines_;
    return e;
  }

  // The whole token list, each scan's tokens released once copied.
  TokenList join(std::shared_ptr<const std::string> owner) {
    TokenList list;
    std::size_t skipped = 0;
    for (const Segment& s : segments_) skipped += s.out->skipped.size();
    list.skipped.reserve(skipped);
    for (const Segment& s : segments_) {
      for (const SkippedText& t : s.out->skipped) {
        list.skipped.push_back(SkippedText{t.beforeToken + static_cast<std::uint32_t>(s.firstId), t.text});
      }
    }
    const auto total = static_cast<std::size_t>(id_);
    // As much room as one scan reserves (see lexPlain): the include
    // expansion splices other lists into the largest one when it has room.
    list.tokens.reserve(std::max(total, owner->size() / 3 + 16));
    if (total > 0) {
      // The list is backed on several threads; resizing then writes over
      // memory that is already there.
      support::Prefault backing;
      backing.start(list.tokens.data(), total * sizeof(Token));
    }
    list.tokens.resize(total);
    Token* const all = list.tokens.data();
    const std::size_t threads = std::min(segments_.size(), support::processorCount());
    support::runEachOnLargeStack(threads, [&](std::size_t w) {
      for (std::size_t k = w; k < segments_.size(); k += threads) copy(segments_[k], all);
    });
    list.texts.push_back(std::move(owner));
    return list;
  }

 private:
  static void copy(const Segment& s, Token* all) {
    std::vector<Token>& tokens = s.out->tokens;
    Token* to = all + s.firstId;
    for (Token t : tokens) {
      t.tokenId.unTokenId += s.firstId;
      t.tokenStart.alexPos += s.charOffset;
      t.tokenStart.alexLine += s.lineOffset;
      *to++ = t;
    }
    if (s.newline != nullptr) {
      const ScanEnd& e = s.out->end;
      const AlexPosn at{s.charOffset + e.chars, s.lineOffset + e.line, e.chars - e.lineStart + 1};
      *to = Token{TokenId{s.firstId + e.tokens}, at, 1, PrimToken::L_Newline, std::string_view(s.newline, 1)};
    }
    std::vector<Token>().swap(tokens);
  }

  std::vector<Segment> segments_;
  std::int32_t id_ = 0;
  std::int32_t chars_ = 0;
  std::int32_t lines_ = 0;
};

}  // namespace

LexResult lexInParts(std::string utf8Text, std::size_t partBytes) {
  // Token texts view the text where it is owned.
  const auto owner = std::make_shared<std::string>(std::move(utf8Text));
  const std::string_view text = *owner;
  const std::vector<std::size_t> starts = partStarts(text, partBytes);
  const std::size_t n = starts.size();
  auto partEnd = [&](std::size_t k) { return k + 1 < n ? starts[k + 1] - 1 : text.size(); };
  std::vector<Part> parts(n);
  {
    const EndedParts ended(*owner, starts);
    const std::size_t threads = std::min(n, support::processorCount());
    support::runEachOnLargeStack(threads, [&](std::size_t w) {
      for (std::size_t k = w; k < n; k += threads) {
        Part& p = parts[k];
        const std::string_view part = text.substr(starts[k], partEnd(k) - starts[k]);
        p.out.tokens.reserve(part.size() / 3 + 16);
        p.error = scanUtf8(part, p.out, ScanOptions{.backAhead = false});
      }
    });
  }

  Joiner joiner;
  std::deque<ScanOutput> rescans;
  for (std::size_t k = 0; k < n;) {
    Part& p = parts[k];
    const bool last = k + 1 == n;
    if (!p.error && (last || p.out.end.normal)) {
      joiner.add(p.out, last ? nullptr : text.data() + partEnd(k));
      ++k;
      continue;
    }
    // The last part reads to the end of the text, as the whole scan does.
    if (last) return joiner.placed(std::move(*p.error));
    std::vector<std::size_t> stops;
    for (std::size_t m = k + 1; m < n; ++m) stops.push_back(starts[m] - starts[k]);
    ScanOutput& r = rescans.emplace_back();
    r.tokens.reserve((partEnd(k + 1) - starts[k]) / 3 + 16);
    if (auto err = scanUtf8(text.substr(starts[k]), r, ScanOptions{.stops = stops})) {
      return joiner.placed(std::move(*err));
    }
    joiner.add(r, nullptr);
    const std::size_t reached = starts[k] + r.end.bytes;
    k = static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), reached) - starts.begin());
  }
  return joiner.join(owner);
}

}  // namespace tarnik::lexer
