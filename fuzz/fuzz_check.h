// fuzz_check.h - the one assertion of the fuzz targets.
//
// A broken property traps at once, so libFuzzer records the input as a
// crash even in a build without assertions.
#ifndef LUMIRO_FUZZ_FUZZ_CHECK_H
#define LUMIRO_FUZZ_FUZZ_CHECK_H

namespace lumiro::fuzz {

inline void Check(bool property) {
  if (!property) __builtin_trap();
}

}  // namespace lumiro::fuzz

#endif  // LUMIRO_FUZZ_FUZZ_CHECK_H
