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
// (also one reached through symbolic links) is written into a hidden file
// beside it, which takes its place, with its owner, group, mode, ACL,
// extended attributes and flags, once complete: a reader sees the old file
// or the new one, never a part. A file that must stay the same file (one
// with more names than one, a mount point, or one whose owner or
// attributes the new file cannot take) is finished in place: the complete
// text is copied into it, under a lock (a wait of more than a second for
// another process's lock is said on standard error). A regular file in a
// directory where no file can be made, or which lets no name go (chattr
// +a), is written directly, once the text is complete; a pipe, a device
// and one of the process's own descriptors (/dev/stdout, /dev/fd/N) as
// they stand. The path is resolved once, and the output goes only to the
// file that resolution reached. A path a plain open for writing would
// refuse is refused with that open's report. Every write and the close
// are checked; on a failure the hidden file is removed, the target is left
// as it was (empty, where the failure came while it was written in place),
// and IoError is thrown naming the target ("<path>: hPutStr: resource
// exhausted (No space left on device)").
void writeOutputFile(const std::string& path, std::string_view utf8Text, OutputEncoding encoding);
// The same for the text of `texts` joined by line feeds, written one after
// the other (a long text made in parts is not joined first).
void writeOutputLines(const std::string& path, const std::vector<std::string>& texts, OutputEncoding encoding);

// An output file written in pieces, in order, while later pieces are still
// being made: pieces are added in order (on one thread), filled on any
// thread, and each is written as soon as it and every piece before it are
// filled; the pieces that are not empty are joined by line feeds. The text
// goes out as UTF-8, into the hidden file where writeOutputFile would make
// one, which is made at once (IoError "openFile"); any other target gets
// its pieces only at the end, so that a text given up leaves nothing of
// itself there. Failures are those of writeOutputFile, raised by finish; an
// output neither finished nor replaced leaves the target as a failed one
// does.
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

}  // namespace tarnik::support
