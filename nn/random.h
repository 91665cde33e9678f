// random.h - the network's random-number generator: integers 0 to 32767.
//
// A linear congruential generator, state' = state * 1103515245 + 12345 modulo
// 2^32, yielding bits 16..30 of the new state (the portable example generator
// of the C standard).  It starts from state 1, so every process draws the same
// sequence.  One process-wide instance, NetRandom(), serves both the weight
// initialisation and the shuffling of training samples.
#ifndef LUMIRO_NN_RANDOM_H
#define LUMIRO_NN_RANDOM_H

#include <cstdint>

namespace lumiro {

class CRandom {
 public:
  static constexpr int kMax = 32767;
  static constexpr uint32_t kSeed = 1;

  // The next value, 0..kMax.
  int Next() {
    m_state = m_state * 1103515245u + 12345u;
    return static_cast<int>((m_state / 65536u) % 32768u);
  }
  // Back to the state of a fresh process.
  void Reset() { m_state = kSeed; }
  // The state, and back to a state it had (a training checkpoint).
  uint32_t State() const { return m_state; }
  void Restore(uint32_t state) { m_state = state; }

 private:
  uint32_t m_state = kSeed;
};

// The generator shared by RandomizeWeights and Train's shuffle.  Not locked:
// one thread uses the network.
CRandom& NetRandom();

}  // namespace lumiro

#endif  // LUMIRO_NN_RANDOM_H
