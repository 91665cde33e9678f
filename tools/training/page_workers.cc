// page_workers.cc - worker threads and the finished-page count.
#include "tools/training/page_workers.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace lumiro::training {

// Spreads one worker over several threads and reports finished pages, the count atomic and the
// callback under a lock.
void RunWorkers(int threads, const std::function<void()>& worker) {
  std::vector<std::thread> pool;
  // Starts at 1 because the caller is itself a worker: threads = 4 adds three.
  for (int t = 1; t < std::clamp(threads, 1, 16); ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
}

void CPageCounter::PageDone() {
  const int done = ++m_done;
  if (!m_progress) return;
  const std::lock_guard<std::mutex> guard(m_mutex);
  m_progress(done);
}

}  // namespace lumiro::training
