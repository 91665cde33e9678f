// result_writer.cc - the writing pass with its space and line-break rules.
#include "engine/result_writer.h"
#include "engine/result_appender.h"

#include "engine/classification.h"
#include "image/process_state.h"

namespace lumiro {
namespace {

// The run's text goes to the target through one locked, single write, or
// piece by piece to a stream.
using Appender = ResultAppender;

}  // namespace

int WriteRecognitionText(std::string& slots, int count, const ResultTarget& target,
                         std::string& error) {
  Appender out(target);
  if (!out.Begin(error)) return -1;
  int k = 1;
  while (k <= count) {
    const ContextResult r =
        ApplyContextRules(slots, static_cast<size_t>(k), g_spaceMarks.Get(k - 1) != 0);
    const bool merged = r.group != MergeGroup::kNone;
    char bytes[3];
    size_t n = 0;
    bytes[n++] = r.written;
    bool space = false;
    switch (r.group) {
      case MergeGroup::kNone:
        space = g_spaceMarks.Get(k) != 0;
        break;
      case MergeGroup::kDoubled:
        space = g_spaceMarks.Get(k + 1) != 0;
        break;
      case MergeGroup::kDotted:
        space = g_spaceMarks.Get(k) != 0 && g_spaceMarks.Get(k + 1) != 0;
        break;
    }
    if (space) bytes[n++] = ' ';
    if (g_lineBreakMarks.Get(merged ? k + 1 : k) != 0) bytes[n++] = '\n';
    if (!out.Append(bytes, n, error)) return -1;
    k += merged ? 2 : 1;
  }
  if (!out.Append("\n\n\n", 3, error) || !out.Commit(error)) return -1;
  return 0;
}

}  // namespace lumiro
