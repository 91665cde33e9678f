// read_options.h - how a page is read, and the hooks a caller is given
// into the read.
#ifndef LUMIRO_ENGINE_CORE_READ_OPTIONS_H
#define LUMIRO_ENGINE_CORE_READ_OPTIONS_H

#include <optional>
#include <span>
#include <string_view>

namespace lumiro {

// Hooks into a read, called on the reading thread.  The desktop run
// prints its diagnostics and checks for cancellation here.  Characters go
// through the network a few at a time: OnFeatures comes as each one's
// features are ready, OnEvaluated after the network has taken them, then
// OnBitmap and OnOutputs for each of them in character order (so the
// diagnostic lines keep their order).
class CReadObserver {
 public:
  virtual ~CReadObserver() = default;
  // The page has been separated (before the first character).
  virtual void OnSeparated() {}
  // Character k's bitmap and features have been made.
  virtual void OnFeatures(int /*k*/) {}
  // The network has evaluated characters first .. last.
  virtual void OnEvaluated(int /*first*/, int /*last*/) {}
  // Character k's bitmap has been built (after OnEvaluated).
  virtual void OnBitmap(int /*k*/) {}
  // Character k's network outputs, in class order.
  virtual void OnOutputs(int /*k*/, std::span<const double> /*outputs*/) {}
  // Asked before every character: true ends the read with kCancelled.
  virtual bool Cancelled() { return false; }
};

// The rules a page is read with.  kExact: the fixed rules, byte for byte as
// the desktop application reads.  kAdaptive: rules that measure the page
// (engine/adaptive/adaptive_read.h).  kLines: the page's layout, each line
// read whole by the line network (engine/lines/line_reading.h).
enum class Reading { kExact, kAdaptive, kLines };

// The reading of the command line and of Python when none is asked for: the
// best Lumiro has (the desktop application reads with kExact).
inline constexpr Reading kDefaultReading = Reading::kAdaptive;

// Whether a reading binarises a page itself (the adaptive reading's own
// preparation: local thresholds, inverted print, small text scaled up; the
// line reading lays the page out at the import's threshold and cuts its
// lines from the grey levels), so that its pages are handed over in their
// grey levels as decoded; the exact reading takes pages binarised at the
// import's threshold.
inline constexpr bool BinarisesItsPages(Reading r) {
  return r == Reading::kAdaptive || r == Reading::kLines;
}

// A reading's name on the command line and in Python, and back: nullopt for
// a name that is none.
inline const char* ReadingName(Reading r) {
  return r == Reading::kAdaptive ? "adaptive" : r == Reading::kLines ? "lines" : "exact";
}
inline std::optional<Reading> ReadingNamed(std::string_view name) {
  if (name == "exact") return Reading::kExact;
  if (name == "adaptive") return Reading::kAdaptive;
  if (name == "lines") return Reading::kLines;
  return std::nullopt;
}

// How a page is read.
struct ReadOptions {
  Reading reading = Reading::kExact;
  // Components higher or wider than kMaxCharacterSide (an underline, a rule
  // line, a logo) are left out of the text and listed in
  // PageResult::skipped, instead of failing the read.  A line break that
  // followed one passes to the character before it.
  bool skipLarge = false;
};

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_CORE_READ_OPTIONS_H
