// ranking.cc - the winner and the runner-up among a network's outputs.
#include "engine/core/ranking.h"

#include "platform/platform.h"

namespace lumiro {

// Finds the greatest and second greatest output in two passes, the second skipping the winner;
// Classify builds on that and reports the outputs beforehand.
Ranking RankOutputs(std::span<const double> outputs) {
  Ranking r;
  double best = 0.0;
  int winner = 0;
  const int count = static_cast<int>(outputs.size());
  for (int j = 0; j < count; ++j) {
    const double v = outputs[static_cast<size_t>(j)];
    if (v > best) {
      best = v;
      winner = j;
    }
  }
  r.winner = winner;
  r.winnerValue = best;
  // Marks that no runner-up is held yet, so the first other output is taken even when negative.
  // Outputs -0.2, -0.5, -0.1 give winner 0 with value 0.0 and runner-up 2 with -0.1.
  r.runnerUp = -1;
  for (int j = 0; j < count; ++j) {
    if (j == winner) continue;
    const double v = outputs[static_cast<size_t>(j)];
    if (r.runnerUp < 0 || v > r.runnerUpValue) {
      r.runnerUp = j;
      r.runnerUpValue = v;
    }
  }
  return r;
}

void ReportOutputs(std::span<const double> outputs) {
  if (DiagnosticStream() == nullptr) return;
  for (int j = 0; j < kClassCount; ++j) DiagnosticPrintf("%.3f ", outputs[static_cast<size_t>(j)]);
}

Classification Classify(std::span<const double> outputs) {
  ReportOutputs(outputs);
  const Ranking r = RankOutputs(outputs);
  return {ClassCharacter(r.winner), r.winnerValue};
}

}  // namespace lumiro
