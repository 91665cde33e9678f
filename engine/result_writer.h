// result_writer.h - the writing pass: appends a run's text to the result.
//
// Each character, corrected by the context rules, is followed by a space or
// a line break where separation marked one, and the run's text ends with
// three line breaks.  The whole text goes to a file in one locked write
// (result_appender.h), so runs that append to one file never mix their
// texts; a stream gets it character by character.
#ifndef LUMIRO_ENGINE_RESULT_WRITER_H
#define LUMIRO_ENGINE_RESULT_WRITER_H

#include <cstdio>
#include <string>

namespace lumiro {

// Where a run's text goes: appended to the file at `path`, or, when
// `stream` is set, written to that stream instead.
struct ResultTarget {
  std::string path;
  std::FILE* stream = nullptr;
};

// Runs the writing pass over slots 1..count of `slots` (slot 0 a space,
// slot count + 1 zero; requires slots.size() == count + 2), reading the
// space and line-break marks of g_spaceMarks and g_lineBreakMarks.  The
// context rules rewrite `slots` in place.
//
// Returns 0, or -1 with `error` set when the target cannot be opened or
// written.  A file target is then truncated back to its length before the
// pass (or removed again when the pass created it), so a failed pass leaves
// it byte for byte as it was, unless another program appended to it
// meanwhile: its lines are kept, after the part of the text written.
int WriteRecognitionText(std::string& slots, int count, const ResultTarget& target,
                         std::string& error);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_RESULT_WRITER_H
