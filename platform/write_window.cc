// write_window.cc - a count of open write windows and a handler that waits
// for it to fall to zero; everything the handler touches is lock-free and
// async-signal-safe.
#include "platform/write_window.h"

#include <signal.h>
#include <time.h>

#include <atomic>

namespace lumiro {
namespace {

std::atomic<int> g_open{0};     // windows open, on every thread
std::atomic<int> g_pending{0};  // a signal that came while one was open
thread_local int t_open = 0;    // windows open on this thread

static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Ends the process by `sig` at its default action.
void EndBy(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  raise(sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // delivered here if it was blocked
}

void OnEndingSignal(int sig) {
  int none = 0;
  g_pending.compare_exchange_strong(none, sig);
  // This thread is inside a window: it ends the process when it closes it.
  if (t_open > 0) return;
  // Another thread is: its window is a rename or a write away from closing.
  const timespec pause{0, 1000000};
  while (g_open.load() > 0) nanosleep(&pause, nullptr);
  EndBy(g_pending.load());
}

}  // namespace

CWriteWindow::CWriteWindow() {
  ++t_open;
  ++g_open;
}

CWriteWindow::~CWriteWindow() {
  --g_open;
  if (--t_open == 0) {
    if (const int sig = g_pending.load(); sig != 0) EndBy(sig);
  }
}

void EndSignalsAfterWriting() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
  for (const int sig : kEnding) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = OnEndingSignal;
    sigemptyset(&handler.sa_mask);
    for (const int other : kEnding) sigaddset(&handler.sa_mask, other);
    handler.sa_flags = SA_RESTART;
    sigaction(sig, &handler, nullptr);
  }
}

}  // namespace lumiro
