// mapped_file.cc - guarded read-only file mappings: a process-wide table
// of mapped ranges, read by a SIGBUS handler that maps zero pages over the
// lost end of one of them.
#include "io/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace lumiro {
namespace {

// As many files as can be mapped at once; beyond, files are read.
constexpr int kSlots = 64;

struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<uintptr_t> begin{0};  // 0 while not guarding
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> changed{false};
};

Slot g_slots[kSlots];
struct sigaction g_previous {};
uintptr_t g_pageSize = 4096;
bool g_installed = false;

// Async-signal-safe: atomics, mmap and sigaction only.
void OnBus(int sig, siginfo_t* info, void* context) {
  // A fault the kernel raised (si_code > 0), not a kill() or raise().
  if (info != nullptr && info->si_code > 0) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot& slot : g_slots) {
      const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
      if (begin == 0 || at < begin) continue;
      const uintptr_t end = slot.end.load(std::memory_order_acquire);
      if (at >= end) continue;
      const uintptr_t page = at & ~(g_pageSize - 1);
      void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      if (zeros == MAP_FAILED) break;  // ends as it would have
      slot.changed.store(true, std::memory_order_release);
      return;  // the read is done again, over zeros
    }
  }
  // Not a guarded mapping's: what the handler before would have done.
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(sig, info, context);
    return;
  }
  if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(sig);
    return;
  }
  // An ignored SIGBUS stays ignored when sent; a fault ends the process
  // even so, as the kernel makes it.
  if (g_previous.sa_handler == SIG_IGN && (info == nullptr || info->si_code <= 0)) return;
  // The default: the process ends with SIGBUS.  A fault ends it as the
  // faulting instruction runs again; a sent signal is sent again.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGBUS, &fallback, nullptr);
  if (info == nullptr || info->si_code <= 0) ::raise(SIGBUS);
}

bool InstallGuard() {
  static std::once_flag once;
  std::call_once(once, [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) g_pageSize = static_cast<uintptr_t>(page);
    struct sigaction action {};
    action.sa_sigaction = OnBus;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    g_installed = ::sigaction(SIGBUS, &action, &g_previous) == 0;
  });
  return g_installed;
}

}  // namespace

CMappedFile::~CMappedFile() { Unmap(); }

bool CMappedFile::Map(int fd, size_t size) {
  Unmap();
  if (size == 0 || !InstallGuard()) return false;
  int slot = -1;
  for (int k = 0; k < kSlots && slot < 0; ++k) {
    if (!g_slots[k].taken.exchange(true, std::memory_order_acq_rel)) slot = k;
  }
  if (slot < 0) return false;
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (data == MAP_FAILED) {
    g_slots[slot].taken.store(false, std::memory_order_release);
    return false;
  }
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t end = (begin + size + g_pageSize - 1) & ~(g_pageSize - 1);
  Slot& s = g_slots[slot];
  s.changed.store(false, std::memory_order_relaxed);
  s.end.store(end, std::memory_order_release);
  s.begin.store(begin, std::memory_order_release);
  m_data = static_cast<const uint8_t*>(data);
  m_size = size;
  m_slot = slot;
  return true;
}

bool CMappedFile::Changed() const {
  return m_slot >= 0 && g_slots[m_slot].changed.load(std::memory_order_acquire);
}

void CMappedFile::Unmap() {
  if (m_slot < 0) return;
  Slot& s = g_slots[m_slot];
  s.begin.store(0, std::memory_order_release);  // no longer guarded, then gone
  ::munmap(const_cast<uint8_t*>(m_data), m_size);
  s.end.store(0, std::memory_order_relaxed);
  s.taken.store(false, std::memory_order_release);
  m_data = nullptr;
  m_size = 0;
  m_slot = -1;
}

}  // namespace lumiro
