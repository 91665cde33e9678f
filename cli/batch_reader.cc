// batch_reader.cc - ordered hand-over of pages decoded and read by a pool
// of threads.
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
  bool opening = false;
  bool opened = false;
  bool decoding = false;  // a worker takes a page from `input`
  CInputStream input;
  size_t count = 0;
  size_t taken = 0;  // pages taken by workers
  std::vector<InputPage> pages;  // taken, not yet handed over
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
  // A worker: the earliest page to take, else the next input to open.
  void Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      if (m_done) return;
      if (InputSlot* slot = m_inFlight < 2 * m_threads ? EarliestWaitingPage() : nullptr) {
        const size_t p = slot->taken++;
        slot->decoding = true;
        ++m_inFlight;
        lock.unlock();
        InputPage page;
        PageOutcome outcome;
        if (!slot->input.Next(page, outcome.decoding)) page.failure = "missing from the input";
        lock.lock();
        slot->decoding = false;
        m_workWaiting.notify_all();  // the input's next page may be taken
        lock.unlock();
        const ImportTimes decoding = outcome.decoding;
        outcome = m_work.read(page);
        outcome.decoding = decoding;
        page.Release();
        lock.lock();
        slot->pages[p] = std::move(page);
        slot->outcomes[p] = std::move(outcome);
        m_handOver.notify_one();
        continue;
      }
      if (m_nextOpen < m_slots.size() && m_nextOpen <= m_handedOver + m_threads &&
          m_inFlight < 2 * m_threads) {
        const size_t i = m_nextOpen++;
        m_slots[i].opening = true;
        lock.unlock();
        CInputStream input = m_work.open(i);
        lock.lock();
        InputSlot& slot = m_slots[i];
        slot.count = static_cast<size_t>(input.Count());
        slot.input = std::move(input);
        slot.pages.resize(slot.count);
        slot.outcomes.resize(slot.count);
        slot.opened = true;
        m_handOver.notify_one();
        m_workWaiting.notify_all();  // its pages are waiting
        continue;
      }
      if (m_nextOpen >= m_slots.size() && m_firstUnfinished >= m_slots.size()) return;
      m_workWaiting.wait(lock);
    }
  }

  InputSlot* EarliestWaitingPage() {
    for (size_t i = m_firstUnfinished; i < m_nextOpen; ++i) {
      InputSlot& slot = m_slots[i];
      if (!slot.opened) continue;
      if (slot.taken < slot.count) {
        if (!slot.decoding) return &slot;
        continue;
      }
      if (i == m_firstUnfinished) ++m_firstUnfinished;  // every page taken
    }
    return nullptr;
  }

  void HandOver() {
    std::unique_lock lock(m_mutex);
    for (size_t i = 0; i < m_slots.size(); ++i) {
      InputSlot& slot = m_slots[i];
      m_handOver.wait(lock, [&] { return slot.opened; });
      lock.unlock();
      m_work.onInput(i, slot.input);
      lock.lock();
      for (size_t p = 0; p < slot.count; ++p) {
        m_handOver.wait(lock, [&] { return slot.outcomes[p].has_value(); });
        PageOutcome outcome = std::move(*slot.outcomes[p]);
        slot.outcomes[p].reset();
        InputPage page = std::move(slot.pages[p]);
        lock.unlock();
        m_work.onPage(i, page, outcome);
        page = InputPage{};
        lock.lock();
        --m_inFlight;
        m_workWaiting.notify_all();  // another page may be taken
      }
      // Every page was taken: no worker uses the input any more.
      slot.input = CInputStream{};
      slot.pages = {};
      slot.outcomes = {};
      m_handedOver = i + 1;
      m_workWaiting.notify_all();  // another input may be opened
    }
    m_done = true;
    m_workWaiting.notify_all();
  }

  std::vector<InputSlot> m_slots;
  const size_t m_threads;
  const BatchWork& m_work;
  std::mutex m_mutex;
  std::condition_variable m_handOver, m_workWaiting;
  size_t m_nextOpen = 0;         // the next input to open
  size_t m_firstUnfinished = 0;  // inputs before it have every page taken
  size_t m_handedOver = 0;       // inputs handed over whole
  size_t m_inFlight = 0;         // pages taken and not handed over
  bool m_done = false;
};

}  // namespace

void RunBatch(size_t inputs, int threads, const BatchWork& work) {
  if (threads <= 1) {
    for (size_t i = 0; i < inputs; ++i) {
      CInputStream input = work.open(i);
      work.onInput(i, input);
      InputPage page;
      for (ImportTimes decoding; input.Next(page, decoding); decoding = {}) {
        PageOutcome outcome = work.read(page);
        outcome.decoding = decoding;
        page.Release();
        work.onPage(i, page, outcome);
        page = InputPage{};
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
