// result_file.h - the result file: where recognised text is appended, and
// one run's text appended to it, safely when other programs write the same
// file.
//
// The desktop application appends every run's text to recognition.txt in
// the user's home directory; the `lumiro` command writes to standard output
// or to the file named with -o.
//
// The text is gathered in memory and written at the end through one
// descriptor opened with O_APPEND and held under an exclusive flock(2), in a
// single write(2) when the system takes it whole.  Two runs appending to one
// file therefore never mix their texts, and a program that appends without
// the lock can only add its lines before or after the run's text, never
// between two characters.  A failed write is undone with ftruncate(2) on
// that descriptor, and only while the file's length is still the one the
// run left it at: lines another program appended meanwhile are never cut
// (the run's partial text then stays in front of them).  A file the run
// created is removed again.
//
// Only a regular file is a result file: a FIFO or a device is refused
// without opening it for long and without blocking.  A stream target
// (standard output) gets each piece as it comes, written and flushed.
#ifndef LUMIRO_IO_RESULT_FILE_H
#define LUMIRO_IO_RESULT_FILE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace lumiro {

// $HOME/recognition.txt, or the password entry's home directory when HOME
// is unset or empty.
std::string DefaultResultPath();

// Where a run's text goes: appended to the file at `path`, or, when
// `stream` is set, written to that stream instead.
struct ResultTarget {
  std::string path;
  std::FILE* stream = nullptr;
};

// Appends `text` to the target.  Returns 0, or -1 with `error` set when the
// target cannot be opened or written.  A file target is then truncated back
// to its length before the call (or removed again when the call created it),
// so a failed append leaves it byte for byte as it was, unless another
// program appended to it meanwhile: its lines are kept, after the part of
// the text written.
int AppendResultText(std::string_view text, const ResultTarget& target, std::string& error);

// The appender AppendResultText uses, for callers that write their text in
// pieces.
class CResultAppender {
 public:
  // The write(2) the appender calls for a file target.  Tests pass one that
  // fails or pauses between pieces.
  using WriteFunction = std::function<ssize_t(int fd, const void* bytes, size_t count)>;

  // `target` must outlive the appender.  An empty `write` means ::write.
  explicit CResultAppender(const ResultTarget& target, WriteFunction write = {});
  ~CResultAppender();
  CResultAppender(const CResultAppender&) = delete;
  CResultAppender& operator=(const CResultAppender&) = delete;

  // Opens the file for appending, creating it when missing.  Returns false
  // with `error` naming the file when it cannot be opened or is not a
  // regular file; nothing is created then.
  bool Begin(std::string& error);

  // A stream target gets `bytes` now (written and flushed); a file target
  // keeps them for Commit.  Returns false with `error` set when the stream
  // cannot be written.
  bool Append(const char* bytes, size_t n, std::string& error);

  // Writes what was appended to the file under the lock and closes it.
  // Returns false with `error` naming the file when the write fails; the
  // file is then cut back to its length before the write when nobody else
  // wrote to it meanwhile (and removed when Begin created it), else left as
  // it is.  Nothing to do for a stream target.
  bool Commit(std::string& error);

 private:
  bool Open(std::string& error);
  bool LockCurrentFile(std::string& error);
  bool Fail(std::string& error, int err);
  void Undo(off_t startSize, size_t written);
  void Close();

  const ResultTarget& m_target;
  WriteFunction m_write;
  std::string m_text;
  int m_fd = -1;
  bool m_created = false;
};

}  // namespace lumiro

#endif  // LUMIRO_IO_RESULT_FILE_H
