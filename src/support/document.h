// Documents for the printers: text laid out in lines, composed beside and
// above one another, and rendered once at the end.
//
// A document is either empty (no lines at all; it vanishes from every
// composition) or a sequence of lines, each an indentation and a text.
// Widths count code points of the UTF-8 texts. No operation offers a
// layout choice, so a rendering depends on nothing but the document.
//
//   beside(a, b)       b's first line continues a's last line; b's further
//                      lines keep their place relative to b's first line,
//                      which now starts where a's last line ends
//   besideSpace(a, b)  the same with a blank between (none next to an empty
//                      side; a zero-length text keeps it)
//   above(a, b)        b's lines below a's; b's first line shares a's last
//                      line, padded with blanks, when a's last line ends
//                      before the column at which b's first line is nested
//   nest(k, d)         every line of d k columns further right
//
// A document keeps the texts of its lines in one buffer, so that writers
// that grow one document (the in-place operations) take time in proportion
// to what they append, and rendering turns the buffer into the output
// text where it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnik::support {

class Doc {
 public:
  Doc() = default;  // the empty document

  bool isEmpty() const { return lines_.empty(); }

  // In place: *this = beside(*this, text(s)), and so on.
  Doc& append(std::string_view s);
  Doc& appendBeside(Doc b);
  Doc& appendBesideSpace(Doc b);
  Doc& appendAbove(Doc b);
  // *this above each of `bs` in turn, with room made once for all of them
  // and each released once it is copied: joining long runs made apart
  // holds their text about once, never twice.
  Doc& appendAboveAll(std::vector<Doc> bs);

  // Every line k columns further right.
  Doc& indent(std::int64_t k);

  friend Doc text(std::string_view s);
  friend std::string render(Doc d);

 private:
  struct Line {
    std::size_t end;      // one past the line's last byte in text_
    std::int64_t indent;  // columns before the text
  };

  // b beside the last line, `gap` blanks after it.
  Doc& appendBesideAfter(Doc&& b, std::int64_t gap);
  void join(Doc&& b, std::int64_t gap, std::int64_t shift);

  // The lines' texts in order, each line but the last followed by a line
  // feed; line i starts one byte after line i-1 ends.
  std::string text_;
  std::vector<Line> lines_;
  // Widths of the first and the last line's texts: all that composition
  // needs to know of the lines' widths.
  std::int64_t firstWidth_ = 0;
  std::int64_t lastWidth_ = 0;
};

Doc text(std::string_view s);  // one line; a zero-length text is a line too
Doc beside(Doc a, Doc b);
Doc besideSpace(Doc a, Doc b);
Doc above(Doc a, Doc b);
Doc nest(std::int64_t k, Doc d);

Doc hcat(std::vector<Doc> ds);  // beside, from the left
Doc hsep(std::vector<Doc> ds);  // besideSpace, from the left
Doc vcat(std::vector<Doc> ds);  // above, from the top

// p beside every element but the last.
std::vector<Doc> punctuate(const Doc& p, std::vector<Doc> ds);

Doc parens(Doc d);
Doc brackets(Doc d);
Doc braces(Doc d);

// Each line as its indentation in blanks (none for a negative one) and its
// text, the lines joined by line feeds, nothing after the last; the empty
// document renders as no text. The drivers' line length (100) and ribbons
// (1.5) would only matter to a layout choice, which no document has.
std::string render(Doc d);

class StreamedOutput;

// Documents one below another, each in a buffer of its own: long runs made
// apart (on several threads) are written out in turn, never copied into
// one buffer first. Each document's lines stand below the lines of the one
// before; they never share a line, as above lets a short line and the
// indented line after it do.
//
// A column may send its documents to a streamed output instead of keeping
// them: each is rendered and handed over as soon as nothing more can be
// added to it, so the output is written while later runs are made.
class DocColumn {
 public:
  DocColumn() = default;
  explicit DocColumn(Doc top) { docs_.push_back(std::move(top)); }
  explicit DocColumn(StreamedOutput& sink) : sink_(&sink) {}

  // The bottom document, which further lines are written into: a fresh
  // one below runs kept apart.
  Doc& bottom();
  DocColumn& appendAbove(Doc d) {
    bottom().appendAbove(std::move(d));
    return *this;
  }
  // Each of `runs` below the others, in its own buffer.
  DocColumn& appendRuns(std::vector<Doc> runs);
  // The same for `runs` documents made by make(k, run k) on up to `threads`
  // threads with large stacks, in any order. The failure of the first run
  // that fails is raised (the column is then not to be finished).
  DocColumn& appendRunsMade(std::size_t runs, std::size_t threads, const std::function<void(std::size_t, Doc&)>& make);

  // Hands the documents still kept to the column's streamed output.
  void finish();

  // The renderings of the documents that are not empty, top to bottom, to
  // be joined by line feeds.
  friend std::vector<std::string> renderEach(DocColumn c);

 private:
  // Hands the documents kept so far to the streamed output.
  void send();

  std::vector<Doc> docs_;
  bool bottomIsRun_ = false;  // the last of docs_ came from appendRuns
  StreamedOutput* sink_ = nullptr;
};

std::vector<std::string> renderEach(DocColumn c);
// The renderings joined by line feeds.
std::string joinLines(const std::vector<std::string>& texts);

}  // namespace tarnik::support
