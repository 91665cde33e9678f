// batch_progress.h - the progress line of a batch on standard error: the
// page handed over, of how many, pages per second and the time left.
//
// Drawn only when standard error is a terminal (and not asked to be quiet);
// redrawn in place with a carriage return, and cleared before anything else
// is written to either stream so that messages and text never share its
// line.  The page count grows as multi-page inputs are decoded: an input not
// yet decoded counts as one page.
#ifndef LUMIRO_CLI_BATCH_PROGRESS_H
#define LUMIRO_CLI_BATCH_PROGRESS_H

#include <chrono>
#include <cstddef>

namespace lumiro::cli {

class CBatchProgress {
 public:
  // `enabled` false draws nothing.
  CBatchProgress(size_t inputs, bool enabled);
  ~CBatchProgress();
  CBatchProgress(const CBatchProgress&) = delete;
  CBatchProgress& operator=(const CBatchProgress&) = delete;

  // Input i turned out to hold `pages` pages.
  void InputDecoded(size_t pages);
  // One more page handed over; redraws the line.
  void PageDone();
  // Removes the line (before other output).
  void Clear();

 private:
  void Draw();
  bool m_enabled;
  size_t m_pages;  // known pages, undecoded inputs counting one
  size_t m_done = 0;
  bool m_drawn = false;
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

}  // namespace lumiro::cli

#endif  // LUMIRO_CLI_BATCH_PROGRESS_H
