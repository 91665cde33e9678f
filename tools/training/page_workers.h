// page_workers.h - pages made on several threads at once: the threads, and
// the count of finished pages reported as it grows.
#ifndef LUMIRO_TOOLS_TRAINING_PAGE_WORKERS_H
#define LUMIRO_TOOLS_TRAINING_PAGE_WORKERS_H

#include <atomic>
#include <functional>
#include <mutex>

namespace lumiro::training {

// Runs `worker` on `threads` threads at once (clamped to 1..16), the calling
// thread among them, and returns when all have returned.
void RunWorkers(int threads, const std::function<void()>& worker);

// Counts finished pages; `progress` (may be empty) gets the count after
// each, one call at a time.
class CPageCounter {
 public:
  explicit CPageCounter(const std::function<void(int)>& progress) : m_progress(progress) {}
  void PageDone();

 private:
  const std::function<void(int)>& m_progress;
  std::atomic<int> m_done{0};
  std::mutex m_mutex;
};

}  // namespace lumiro::training

#endif  // LUMIRO_TOOLS_TRAINING_PAGE_WORKERS_H
