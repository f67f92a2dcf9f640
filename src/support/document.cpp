/*
 * Builds laid-out text by appending one document's buffer to another's and renders the result.
 * Indentation stays a number beside each line until render puts the blanks into the buffer, so
 * shifting a line costs no copying. Composition beside, and above where a line is shared, ends in
 * join, which needs only the two cached widths and the lines' indents. A column keeps several
 * documents apart and either holds them for renderEach or passes their renderings to its sink,
 * where the index obtained from add, not the moment of filling, fixes the order.
 */
#include "support/document.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "support/big_stack.h"
#include "support/output_file.h"

namespace tarnik::support {
namespace {

// Code points of UTF-8 text: every byte but the continuation bytes.
std::int64_t width(std::string_view s) {
  std::int64_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

Doc text(std::string_view s) {
  Doc d;
  d.text_.assign(s);
  d.lines_.push_back({s.size(), 0});
  d.firstWidth_ = d.lastWidth_ = width(s);
  return d;
}

// The bytes count as part of the last line, so a line feed inside them would not start a line that
// indent or render knows of.
Doc& Doc::append(std::string_view s) {
  if (lines_.empty()) return *this = text(s);
  text_.append(s);
  lines_.back().end = text_.size();
  const std::int64_t w = width(s);
  if (lines_.size() == 1) firstWidth_ += w;
  lastWidth_ += w;
  return *this;
}

// b's first line continues the last line after `gap` blanks; b's further
// lines move `shift` columns right.
void Doc::join(Doc&& b, std::int64_t gap, std::int64_t shift) {
  // Read before b's lines are added: only while this document has one line does its first line
  // grow with the join.
  const bool oneLine = lines_.size() == 1;
  text_.append(static_cast<std::size_t>(gap), ' ');
  const std::size_t offset = text_.size();
  if (text_.empty()) {
    text_ = std::move(b.text_);
  } else {
    text_.append(b.text_);
  }
  lines_.back().end = offset + b.lines_.front().end;
  for (std::size_t i = 1; i < b.lines_.size(); ++i) {
    lines_.push_back({offset + b.lines_[i].end, b.lines_[i].indent + shift});
  }
  const std::int64_t joined = lastWidth_ + gap + b.firstWidth_;
  if (oneLine) firstWidth_ = joined;
  lastWidth_ = b.lines_.size() == 1 ? joined : b.lastWidth_;
}

Doc& Doc::appendBesideAfter(Doc&& b, std::int64_t gap) {
  if (b.isEmpty()) return *this;
  if (isEmpty()) return *this = std::move(b);
  // The column where b's first line will start. With a last line of width 4 at indent 2 and no gap
  // it is 6; if b's first line had indent 1, b's further lines move by 5.
  const std::int64_t column = lines_.back().indent + lastWidth_ + gap;
  join(std::move(b), gap, column - b.lines_.front().indent);
  return *this;
}

Doc& Doc::appendBeside(Doc b) { return appendBesideAfter(std::move(b), 0); }
Doc& Doc::appendBesideSpace(Doc b) { return appendBesideAfter(std::move(b), 1); }

Doc& Doc::appendAbove(Doc b) {
  if (b.isEmpty()) return *this;
  if (isEmpty()) return *this = std::move(b);
  const std::int64_t lastEnd = lines_.back().indent + lastWidth_;
  const std::int64_t nested = b.lines_.front().indent;
  // A last line ending at column 2 and a first line nested at 4 share one line with 2 blanks
  // between; ending at 4 or later, b starts a new line. The shift is 0 because b's indents already
  // count from the left margin.
  if (lastEnd < nested) {
    join(std::move(b), nested - lastEnd, 0);
    return *this;
  }
  text_.push_back('\n');
  const std::size_t offset = text_.size();
  text_.append(b.text_);
  for (const Line& l : b.lines_) lines_.push_back({offset + l.end, l.indent});
  lastWidth_ = b.lastWidth_;
  return *this;
}

Doc& Doc::appendAboveAll(std::vector<Doc> bs) {
  std::size_t bytes = text_.size();
  std::size_t lines = lines_.size();
  for (const Doc& b : bs) {
    bytes += b.text_.size() + 1;  // and a line feed; the blanks of a shared line are left to growing
    lines += b.lines_.size();
  }
  for (Doc& b : bs) {
    // An empty document takes the first one's buffers: the room is made
    // after it.
    appendAbove(std::exchange(b, Doc()));
    // Checked after every append because the first one may have swapped in buffers of smaller
    // capacity; once the room is there, both tests fail and cost nothing.
    if (text_.capacity() < bytes) text_.reserve(bytes);
    if (lines_.capacity() < lines) lines_.reserve(lines);
  }
  return *this;
}

Doc& Doc::indent(std::int64_t k) {
  for (Line& l : lines_) l.indent += k;
  return *this;
}

Doc beside(Doc a, Doc b) { return std::move(a.appendBeside(std::move(b))); }
Doc besideSpace(Doc a, Doc b) { return std::move(a.appendBesideSpace(std::move(b))); }
Doc above(Doc a, Doc b) { return std::move(a.appendAbove(std::move(b))); }
Doc nest(std::int64_t k, Doc d) { return std::move(d.indent(k)); }

Doc hcat(std::vector<Doc> ds) {
  Doc r;
  for (Doc& d : ds) r.appendBeside(std::move(d));
  return r;
}

Doc hsep(std::vector<Doc> ds) {
  Doc r;
  for (Doc& d : ds) r.appendBesideSpace(std::move(d));
  return r;
}

Doc vcat(std::vector<Doc> ds) {
  Doc r;
  r.appendAboveAll(std::move(ds));
  return r;
}

std::vector<Doc> punctuate(const Doc& p, std::vector<Doc> ds) {
  // Writing the bound as i + 1 keeps an empty list from wrapping size() - 1 around to a huge
  // count.
  for (std::size_t i = 0; i + 1 < ds.size(); ++i) ds[i].appendBeside(p);
  return ds;
}

Doc parens(Doc d) { return std::move(text("(").appendBeside(std::move(d)).append(")")); }
Doc brackets(Doc d) { return std::move(text("[").appendBeside(std::move(d)).append("]")); }
Doc braces(Doc d) { return std::move(text("{").appendBeside(std::move(d)).append("}")); }

// The lines move towards the end of the buffer, never towards its start, so
// they are moved in place from the last one back: a line's new place lies
// at or after its old one and after every earlier line's text.
std::string render(Doc d) {
  std::size_t size = 0;
  for (const Doc::Line& l : d.lines_) size += static_cast<std::size_t>(std::max<std::int64_t>(l.indent, 0));
  // With no blanks to insert, the buffer with its line feeds is already the output.
  if (size == 0) return std::move(d.text_);

  std::string& out = d.text_;
  const std::size_t oldSize = out.size();
  out.resize(oldSize + size);
  char* buf = out.data();
  std::size_t to = out.size();
  // For "a" at indent 0 and "b" at indent 2 the buffer grows from 3 to 5 bytes: "b" goes to 4,
  // blanks to 2 and 3, the line feed to 1, and "a" stays at 0. Old and new places can overlap,
  // hence memmove.
  for (std::size_t i = d.lines_.size(); i-- > 0;) {
    const std::size_t start = i == 0 ? 0 : d.lines_[i - 1].end + 1;
    const std::size_t len = d.lines_[i].end - start;
    const auto blanks = static_cast<std::size_t>(std::max<std::int64_t>(d.lines_[i].indent, 0));
    to -= len;
    std::memmove(buf + to, buf + start, len);
    to -= blanks;
    std::memset(buf + to, ' ', blanks);
    if (i > 0) buf[--to] = '\n';
  }
  return std::move(out);
}

// The reference holds only until the column next grows or sends, as either may move or destroy the
// documents.
Doc& DocColumn::bottom() {
  if (docs_.empty() || bottomIsRun_) {
    docs_.emplace_back();
    bottomIsRun_ = false;
  }
  return docs_.back();
}

DocColumn& DocColumn::appendRuns(std::vector<Doc> runs) {
  for (Doc& r : runs) {
    if (r.isEmpty()) continue;
    docs_.push_back(std::move(r));
    bottomIsRun_ = true;
  }
  if (sink_ != nullptr) send();
  return *this;
}

DocColumn& DocColumn::appendRunsMade(std::size_t runs, std::size_t threads,
                                     const std::function<void(std::size_t, Doc&)>& make) {
  if (sink_ == nullptr) {
    std::vector<Doc> parts(runs);
    runPartsOnLargeStack(runs, threads, [&](std::size_t k) { make(k, parts[k]); });
    return appendRuns(std::move(parts));
  }
  // Each run goes out from the thread that made it.
  send();
  // Earlier documents are sent first and the slots taken before any thread starts, so the runs
  // follow them in order of k whichever finishes first. A run that throws leaves its slot
  // unfilled, and the writer would wait there.
  const std::size_t first = sink_->add(runs);
  runPartsOnLargeStack(runs, threads, [&](std::size_t k) {
    Doc run;
    make(k, run);
    sink_->fill(first + k, render(std::move(run)));
  });
  bottomIsRun_ = true;
  return *this;
}

void DocColumn::send() {
  const std::size_t first = sink_->add(docs_.size());
  for (std::size_t i = 0; i < docs_.size(); ++i) sink_->fill(first + i, render(std::move(docs_[i])));
  // The documents have been moved from; clearing keeps a later send from handing them over again.
  docs_.clear();
}

void DocColumn::finish() {
  if (sink_ != nullptr) send();
}

std::vector<std::string> renderEach(DocColumn c) {
  std::vector<std::string> out;
  for (Doc& d : c.docs_)
    if (!d.isEmpty()) out.push_back(render(std::move(d)));
  return out;
}

std::string joinLines(const std::vector<std::string>& texts) {
  std::size_t size = 0;
  for (const std::string& t : texts) size += t.size() + 1;
  std::string out;
  out.reserve(size);
  for (const std::string& t : texts) {
    // Comparing addresses finds the first element even when its text is empty or equals a later
    // one; testing out for emptiness would lose the line feed after an empty first text.
    if (&t != &texts.front()) out += '\n';
    out += t;
  }
  return out;
}

}  // namespace tarnik::support
