// batch_reader.cc - ordered hand-over of pages read by a pool of threads.
#include "cli/batch_reader.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace lumiro::cli {
namespace {

struct InputSlot {
  bool decoding = false;
  bool decoded = false;
  InputPages input;
  size_t nextToRead = 0;  // the first page no worker has taken
  std::vector<std::optional<PageOutcome>> outcomes;
};

class CBatch {
 public:
  CBatch(size_t inputs, int threads, const BatchWork& work)
      : m_slots(inputs), m_threads(static_cast<size_t>(threads)), m_work(work) {}

  void Run() {
    std::vector<std::thread> workers;
    for (size_t t = 0; t < m_threads; ++t) workers.emplace_back([this] { Work(); });
    HandOver();
    for (std::thread& w : workers) w.join();
  }

 private:
  // A worker: the earliest waiting page, else the next input to decode.
  void Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      if (InputSlot* slot = EarliestWaitingPage()) {
        const size_t p = slot->nextToRead++;
        InputPage& page = slot->input.pages[p];
        lock.unlock();
        PageOutcome outcome = m_work.read(page);
        page.Release();
        lock.lock();
        slot->outcomes[p] = std::move(outcome);
        m_handOver.notify_one();
        continue;
      }
      if (m_nextDecode < m_slots.size() && m_nextDecode <= m_handedOver + m_threads) {
        const size_t i = m_nextDecode++;
        m_slots[i].decoding = true;
        lock.unlock();
        InputPages input = m_work.decode(i);
        lock.lock();
        InputSlot& slot = m_slots[i];
        slot.input = std::move(input);
        slot.outcomes.resize(slot.input.pages.size());
        slot.decoded = true;
        m_handOver.notify_one();
        m_workWaiting.notify_all();  // its pages are waiting
        continue;
      }
      if (m_nextDecode >= m_slots.size() && m_firstUnfinished >= m_slots.size()) return;
      if (m_done) return;
      m_workWaiting.wait(lock);
    }
  }

  InputSlot* EarliestWaitingPage() {
    for (size_t i = m_firstUnfinished; i < m_nextDecode; ++i) {
      InputSlot& slot = m_slots[i];
      if (!slot.decoded) continue;
      if (slot.nextToRead < slot.input.pages.size()) return &slot;
      if (i == m_firstUnfinished) ++m_firstUnfinished;  // every page taken
    }
    return nullptr;
  }

  void HandOver() {
    std::unique_lock lock(m_mutex);
    for (size_t i = 0; i < m_slots.size(); ++i) {
      InputSlot& slot = m_slots[i];
      m_handOver.wait(lock, [&] { return slot.decoded; });
      lock.unlock();
      m_work.onInput(i, slot.input);
      lock.lock();
      for (size_t p = 0; p < slot.input.pages.size(); ++p) {
        m_handOver.wait(lock, [&] { return slot.outcomes[p].has_value(); });
        PageOutcome outcome = std::move(*slot.outcomes[p]);
        slot.outcomes[p].reset();
        lock.unlock();
        m_work.onPage(i, slot.input.pages[p], outcome);
        lock.lock();
      }
      slot.input.pages.clear();
      slot.input.pages.shrink_to_fit();
      m_handedOver = i + 1;
      m_workWaiting.notify_all();  // another input may be decoded
    }
    m_done = true;
    m_workWaiting.notify_all();
  }

  std::vector<InputSlot> m_slots;
  const size_t m_threads;
  const BatchWork& m_work;
  std::mutex m_mutex;
  std::condition_variable m_handOver, m_workWaiting;
  size_t m_nextDecode = 0;       // the next input to decode
  size_t m_firstUnfinished = 0;  // inputs before it have every page taken
  size_t m_handedOver = 0;       // inputs handed over whole
  bool m_done = false;
};

}  // namespace

void RunBatch(size_t inputs, int threads, const BatchWork& work) {
  if (threads <= 1) {
    for (size_t i = 0; i < inputs; ++i) {
      InputPages input = work.decode(i);
      work.onInput(i, input);
      for (InputPage& page : input.pages) {
        PageOutcome outcome = work.read(page);
        page.Release();
        work.onPage(i, page, outcome);
      }
    }
    return;
  }
  CBatch(inputs, threads, work).Run();
}

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace lumiro::cli
