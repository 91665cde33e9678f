// result_writer.h - appends a run's text to the result file (or a stream).
//
// A run's text (writing_pass.h) is appended whole, to a file in one locked
// write (result_appender.h), so runs that append to one file never mix their
// texts; a failed append leaves the file as it was.
#ifndef LUMIRO_ENGINE_RESULT_WRITER_H
#define LUMIRO_ENGINE_RESULT_WRITER_H

#include <cstdio>
#include <string>
#include <string_view>

#include "image/separation.h"

namespace lumiro {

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

// The writing pass (RunWritingPass) over slots 1..count with the page's
// marks, and its text (RunText) appended to the target.  Same returns as
// AppendResultText.
int WriteRecognitionText(std::string& slots, int count, const Separation& marks,
                         const ResultTarget& target, std::string& error);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_RESULT_WRITER_H
