// ranking.h - from a network's outputs to its winner and runner-up.
//
// Class j (0..74) of the recognition network stands for the character with
// code 48 + j, "0" to "z".  Classification takes the strictly greatest
// output (the lowest class on ties; "0" with confidence 0.0 when no output
// is above 0.0).
#ifndef LUMIRO_ENGINE_CORE_RANKING_H
#define LUMIRO_ENGINE_CORE_RANKING_H

#include <span>

namespace lumiro {

inline constexpr int kClassCount = 75;

// The character of class j.  Requires 0 <= j < kClassCount.
constexpr char ClassCharacter(int j) { return static_cast<char>('0' + j); }

struct Classification {
  char character = '0';
  double confidence = 0.0;
};

// The winner and the runner-up among the outputs.  The winner is the class
// of Classify; the runner-up is the greatest of the other outputs (lowest
// class on ties), whatever its sign.
struct Ranking {
  int winner = 0;
  double winnerValue = 0.0;  // 0.0 when no output is above 0.0
  int runnerUp = 1;
  double runnerUpValue = 0.0;
};
// Any number of outputs (at least two): the recognition network has
// kClassCount, adaptive reading's own network more.
Ranking RankOutputs(std::span<const double> outputs);

// Picks the winning class.  Writes every output as "%.3f " to the diagnostic
// stream, in class order.  Requires outputs.size() == kClassCount.
Classification Classify(std::span<const double> outputs);
// Writes every output as "%.3f " to the diagnostic stream, in class order.
void ReportOutputs(std::span<const double> outputs);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_CORE_RANKING_H
