#include "lexer/parts.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "lexer/scanner.h"
#include "support/big_stack.h"
#include "support/fatal.h"

namespace tarnik::lexer {

namespace {

// Where parts begin: 0 and then offsets just after newlines, ascending,
// each the first at or after an even share of the text.
std::vector<std::size_t> partStarts(std::string_view text, std::size_t partBytes) {
  const std::size_t parts = text.size() / std::max<std::size_t>(1, partBytes);
  const auto lineStart = [text](std::size_t at) { return text[at - 1] == '\n'; };
  std::vector<std::size_t> starts = support::Parts::even(text.size(), parts, 1, lineStart).cuts();
  starts.pop_back();
  return starts;
}

// While parts are scanned, the newline that ends each of them (at the
// offsets `ends`) reads as the 0 that ends a text.
class EndedParts {
 public:
  EndedParts(std::string& text, std::vector<std::size_t> ends) : text_(text), ends_(std::move(ends)) {
    for (std::size_t at : ends_) text_[at] = '\0';
  }
  ~EndedParts() {
    for (std::size_t at : ends_) text_[at] = '\n';
  }
  EndedParts(const EndedParts&) = delete;
  EndedParts& operator=(const EndedParts&) = delete;

 private:
  std::string& text_;
  std::vector<std::size_t> ends_;
};

// A scan of a part (or of a stretch from a part that failed to a later
// part start, with `stop` set) and where it lands in the whole list.
struct Segment {
  std::size_t begin = 0;       // byte offset of its text
  std::size_t limit = 0;       // the end of its text: a part's newline, or the end of the whole
  std::size_t stop = 0;        // where a stretch ends, relative to begin; 0 for a part
  const char* newline = nullptr;  // the newline after it, whose token follows its own; or null
  std::int32_t firstId = 0;
  std::int32_t firstChar = 0;
  std::int32_t firstLine = 1;
  std::int32_t tokens = 0;  // how many it makes
};

struct alignas(64) Scanned {
  ScanOutput out;
  std::optional<LexError> error;
};

// The segments in order, and the state of the whole scan after the last.
class Layout {
 public:
  void add(Segment s, const ScanEnd& e) {
    s.firstId = id_;
    s.firstChar = chars_;
    s.firstLine = lines_ + 1;
    s.tokens = e.tokens;
    const bool newlineAfter = s.newline != nullptr;
    id_ += e.tokens + (newlineAfter ? 1 : 0);
    chars_ += e.chars + (newlineAfter ? 1 : 0);
    lines_ += e.line - (newlineAfter ? 0 : 1);
    segments_.push_back(s);
  }

  // An error of a scan that begins where the next segment would.
  LexError placed(LexError e) const {
    e.lexEPos.alexPos += chars_;
    e.lexEPos.alexLine += lines_;
    return e;
  }

  const std::vector<Segment>& segments() const { return segments_; }
  std::size_t tokens() const { return static_cast<std::size_t>(id_); }

 private:
  std::vector<Segment> segments_;
  std::int32_t id_ = 0;
  std::int32_t chars_ = 0;
  std::int32_t lines_ = 0;  // lines before the next segment
};

// The first pass: where each part's scan ends, or its error, and so the
// segments the list is made of (or the whole scan's first error).
std::variant<LexError, Layout> layOut(std::string& text, const std::vector<std::size_t>& starts) {
  const std::size_t n = starts.size();
  auto partEnd = [&](std::size_t k) { return k + 1 < n ? starts[k + 1] - 1 : text.size(); };
  const std::string_view all = text;
  std::vector<Scanned> parts(n);
  {
    std::vector<std::size_t> ends;
    for (std::size_t k = 0; k + 1 < n; ++k) ends.push_back(partEnd(k));
    const EndedParts ended(text, std::move(ends));
    support::runPartsOnLargeStack(n, support::processorCount(), [&](std::size_t k) {
      const std::string_view part = all.substr(starts[k], partEnd(k) - starts[k]);
      parts[k].error = scanUtf8(part, parts[k].out, ScanOptions{.tokens = ScanOptions::Tokens::Count});
    });
  }
  Layout layout;
  for (std::size_t k = 0; k < n;) {
    Scanned& p = parts[k];
    const bool last = k + 1 == n;
    if (!p.error && (last || p.out.end.normal)) {
      layout.add(Segment{.begin = starts[k], .limit = partEnd(k), .newline = last ? nullptr : all.data() + partEnd(k)},
                 p.out.end);
      ++k;
      continue;
    }
    // The last part reads to the end of the text, as the whole scan does.
    if (last) return layout.placed(std::move(*p.error));
    std::vector<std::size_t> stops;
    for (std::size_t m = k + 1; m < n; ++m) stops.push_back(starts[m] - starts[k]);
    ScanOutput r;
    if (auto err = scanUtf8(all.substr(starts[k]), r, ScanOptions{.stops = stops, .tokens = ScanOptions::Tokens::Count})) {
      return layout.placed(std::move(*err));
    }
    const std::size_t reached = starts[k] + r.end.bytes;
    layout.add(Segment{.begin = starts[k], .limit = all.size(), .stop = reached < all.size() ? r.end.bytes : 0}, r.end);
    k = static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), reached) - starts.begin());
  }
  return layout;
}

}  // namespace

LexResult lexInParts(std::string utf8Text, std::size_t partBytes) {
  // Token texts view the text where it is owned.
  const auto owner = std::make_shared<std::string>(std::move(utf8Text));
  std::string& text = *owner;
  const std::vector<std::size_t> starts = partStarts(text, partBytes);
  auto laidOut = layOut(text, starts);
  if (auto* e = std::get_if<LexError>(&laidOut)) return std::move(*e);
  const Layout& layout = std::get<Layout>(laidOut);
  const std::vector<Segment>& segments = layout.segments();

  // The second pass scans each segment again, into its place in the list.
  // The list has as much room as one scan reserves (see lexPlain): the
  // include expansion splices other lists into the largest one when it
  // has room.
  TokenList list;
  const std::size_t total = layout.tokens();
  list.tokens.reserve(std::max(total, text.size() / 3 + 16));
  // Slots without values, each written by the scan of its part: the
  // threads of the scan also take the first touch of the fresh memory.
  list.tokens.resize(total);
  std::vector<std::vector<SkippedText>> skipped(segments.size());
  {
    std::vector<std::size_t> ends;
    for (const Segment& s : segments) {
      if (s.newline != nullptr) ends.push_back(s.limit);
    }
    const EndedParts ended(text, std::move(ends));
    const std::string_view all = text;
    Token* const slots = list.tokens.data();
    support::runPartsOnLargeStack(segments.size(), support::processorCount(), [&](std::size_t k) {
      const Segment& s = segments[k];
      ScanOutput out;
      const std::span<const std::size_t> stop(&s.stop, s.stop == 0 ? 0 : 1);
      const auto err = scanUtf8(all.substr(s.begin, s.limit - s.begin), out,
                                ScanOptions{.stops = stop, .firstChar = s.firstChar, .firstLine = s.firstLine,
                                            .firstId = s.firstId, .tokens = ScanOptions::Tokens::Slots,
                                            .slots = slots + s.firstId});
      if (err || out.end.tokens != s.firstId + s.tokens) support::fatalError("lexer: a part scanned again differs");
      if (s.newline != nullptr) {
        const ScanEnd& e = out.end;
        slots[e.tokens] = Token{TokenId{e.tokens}, AlexPosn{e.chars, e.line, e.chars - e.lineStart + 1}, 1,
                                PrimToken::L_Newline, std::string_view(s.newline, 1)};
      }
      skipped[k] = std::move(out.skipped);
    });
  }
  for (std::vector<SkippedText>& s : skipped) list.skipped.insert(list.skipped.end(), s.begin(), s.end());
  list.texts.push_back(owner);
  return list;
}

}  // namespace tarnik::lexer
