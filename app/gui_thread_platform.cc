// gui_thread_platform.cc - posting platform calls to the user-interface
// thread and waiting for their answers.
#include "app/gui_thread_platform.h"

#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace lumiro {

// Carries platform calls from a worker thread to the thread of a context object and brings the
// answers back. Each override wraps its call in a lambda for Forward, which queues it there and
// sleeps on the condition variable. One mutex guards the abandoned flag and the pending answers,
// and a queued call holds this state by shared pointer, so it can still read the flag after the
// platform object is gone.
struct CGuiThreadPlatform::Shared {
  std::mutex mutex;
  std::condition_variable answered;
  bool abandoned = false;
  CPlatform* target;
};

namespace {

// Runs `call` on the thread of `context` and waits for its result;
// `abandoned` when the shared state is abandoned before the call ran or
// while it is waited for.
template <class Result, class Shared>
Result Forward(const std::shared_ptr<Shared>& shared, QObject* context,
               std::function<Result(CPlatform&)> call, Result abandoned) {
  // Queuing here would deadlock: the waiting thread is the one that must run the call.
  if (QThread::currentThread() == context->thread()) return call(*shared->target);
  struct Pending {
    bool done = false;
    Result result{};
  };
  // On the heap because an abandoned caller may return while its call is still running and will
  // store a late result.
  auto pending = std::make_shared<Pending>();
  {
    std::lock_guard lock(shared->mutex);
    if (shared->abandoned) return abandoned;
  }
  QMetaObject::invokeMethod(
      context,
      [shared, pending, call = std::move(call)] {
        {
          // Checked again, as Abandon may come between posting and delivery; the lock is dropped
          // before the call so that Abandon never waits for an open box.
          std::lock_guard lock(shared->mutex);
          if (shared->abandoned) return;
        }
        Result result = call(*shared->target);  // a modal box: events go on meanwhile
        std::lock_guard lock(shared->mutex);
        pending->result = std::move(result);
        pending->done = true;
        shared->answered.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(shared->mutex);
  // The predicate also covers an answer given before the wait starts, and wake-ups meant for
  // another caller.
  shared->answered.wait(lock, [&] { return pending->done || shared->abandoned; });
  // An answer already stored wins over abandonment.
  return pending->done ? pending->result : abandoned;
}

}  // namespace

CGuiThreadPlatform::CGuiThreadPlatform(CPlatform& target, QObject* context)
    : m_shared(std::make_shared<Shared>()), m_context(context) {
  m_shared->target = &target;
}

CGuiThreadPlatform::~CGuiThreadPlatform() {
  Abandon();
}

void CGuiThreadPlatform::Abandon() {
  std::lock_guard lock(m_shared->mutex);
  m_shared->abandoned = true;
  m_shared->answered.notify_all();
}

void CGuiThreadPlatform::ShowMessage(std::string_view text) {
  // The text is copied because the caller's view may end before the queued call does; the bool
  // only gives Forward a result to store.
  Forward<bool>(
      m_shared, m_context,
      [text = std::string(text)](CPlatform& p) {
        p.ShowMessage(text);
        return true;
      },
      false);
}

bool CGuiThreadPlatform::AskYesNo(std::string_view text, std::string_view caption) {
  return Forward<bool>(
      m_shared, m_context,
      [text = std::string(text), caption = std::string(caption)](CPlatform& p) {
        return p.AskYesNo(text, caption);
      },
      false);
}

std::string CGuiThreadPlatform::ChooseFile(std::string_view title, std::string_view pattern) {
  return Forward<std::string>(
      m_shared, m_context,
      [title = std::string(title), pattern = std::string(pattern)](CPlatform& p) {
        return p.ChooseFile(title, pattern);
      },
      std::string());
}

bool CGuiThreadPlatform::OpenInEditor(const std::string& path) {
  return Forward<bool>(
      m_shared, m_context, [path](CPlatform& p) { return p.OpenInEditor(path); }, false);
}

}  // namespace lumiro
