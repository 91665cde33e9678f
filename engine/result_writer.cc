// result_writer.cc - appending a run's text to the result file or a stream.
#include "engine/result_writer.h"

#include "engine/result_appender.h"
#include "engine/writing_pass.h"

namespace lumiro {

int AppendResultText(std::string_view text, const ResultTarget& target, std::string& error) {
  ResultAppender out(target);
  if (!out.Begin(error)) return -1;
  if (!out.Append(text.data(), text.size(), error) || !out.Commit(error)) return -1;
  return 0;
}

int WriteRecognitionText(std::string& slots, int count, const Separation& marks,
                         const ResultTarget& target, std::string& error) {
  return AppendResultText(RunText(RunWritingPass(slots, count, marks)), target, error);
}

}  // namespace lumiro
