// Output files that are either written completely or not left behind.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnik::support {

enum class OutputEncoding { Locale, Utf8 };

// Writes `utf8Text` as the file at `path`, in the locale's encoding or as
// UTF-8. The bytes are complete before the file is opened, so a text the
// locale cannot encode leaves the file untouched. A regular or new file
// (also one reached through symbolic links) is written into a temporary
// file beside it, which replaces it, with its permissions, once complete:
// a reader sees the old file or the new one, never a part. Every write and
// the close are checked; on a failure the temporary file is removed, the
// target is left as it was, and IoError is thrown naming the target
// ("<path>: hPutStr: resource exhausted (No space left on device)"). A
// pipe, a device, and a file in a directory where no file can be made
// are written directly.
void writeOutputFile(const std::string& path, std::string_view utf8Text, OutputEncoding encoding);
// The same for the text of `texts` joined by line feeds, written one after
// the other (a long text made in parts is not joined first).
void writeOutputLines(const std::string& path, const std::vector<std::string>& texts, OutputEncoding encoding);

// An output file written in pieces, in order, while later pieces are still
// being made: pieces are added in order (on one thread), filled on any
// thread, and each is written as soon as it and every piece before it are
// filled; the pieces that are not empty are joined by line feeds. The text
// goes out as UTF-8, into the temporary file where writeOutputFile would
// make one, which is made at once (IoError "openFile"). A file written
// directly is opened and emptied at once; any but a regular one gets its
// pieces only at the end, so that a text given up leaves nothing of itself
// there. Failures are those of writeOutputFile,
// raised by finish; an output neither finished nor replaced leaves the
// target as a failed one does.
class StreamedOutput {
 public:
  explicit StreamedOutput(const std::string& path);
  StreamedOutput(const StreamedOutput&) = delete;
  StreamedOutput& operator=(const StreamedOutput&) = delete;
  ~StreamedOutput();

  // Room for `n` more pieces; the index of the first of them.
  std::size_t add(std::size_t n);
  void fill(std::size_t i, std::string text);
  // Once every piece added is filled: waits until they are written and
  // closes the file.
  void finish();
  // Gives up the pieces, written or not: the file holds `text` alone.
  void replaceAll(std::string_view text);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Writes the bytes to standard output or standard error (file descriptor 1
// or 2) and checks that they all arrived; IoError names "<stdout>" or
// "<stderr>".
void writeStandardStream(int fd, std::string_view bytes);

// Removes the temporary file that an output is being written into at this
// moment, if any, and returns true: the handler of `signal`, which ends the
// run, goes on to end it. While such a file is being made, it returns false
// instead, and the thread making it raises `signal` again once the file is
// known: the handler then returns at once. Async-signal-safe.
bool removeOutputInProgress(int signal) noexcept;

}  // namespace tarnik::support
