// recognition_run.cc - the worker thread of a recognition and its way back
// to the user-interface thread.
#include "app/recognition_run.h"

#include <QEventLoop>
#include <QMetaObject>

#include <new>
#include <stdexcept>

#include "app/gui_thread_platform.h"
#include "engine/recognize_text.h"
#include "platform/platform.h"

namespace lumiro {

// The recognizer's progress: positions become signals on the run (queued to
// the user-interface thread, in order with the messages), and the run's
// cancellation is what IsCancelled reports.
class RecognitionRun::Progress final : public CProgress {
 public:
  explicit Progress(RecognitionRun& run) : m_run(run) {}
  void SetPos(int position) override { emit m_run.ProgressChanged(position); }
  bool IsCancelled() const override { return m_run.IsCancelled(); }

 private:
  RecognitionRun& m_run;
};

RecognitionRun::RecognitionRun(Recognizer recognize, std::string textImagePath,
                               std::string weightsPath, int threshold, QObject* parent)
    : QObject(parent),
      m_recognize(std::move(recognize)),
      m_textImagePath(std::move(textImagePath)),
      m_weightsPath(std::move(weightsPath)),
      m_threshold(threshold) {}

RecognitionRun::~RecognitionRun() {
  Stop();
}

int RecognitionRun::Exec() {
  m_previousPlatform = &CurrentPlatform();
  m_platform = std::make_unique<CGuiThreadPlatform>(*m_previousPlatform, this);
  SetPlatform(m_platform.get());
  m_worker = std::thread([this] {
    Progress progress(*this);
    // Nothing thrown in the run ends the program: it is said, and the run
    // fails as a run whose input failed.
    try {
      m_workerStatus = m_recognize(m_textImagePath, m_weightsPath, m_threshold, progress);
    } catch (const std::bad_alloc&) {
      ShowMessage(m_textImagePath + ": not enough memory to recognise it");
      m_workerStatus = kRunInputFailed;
    } catch (const std::exception& e) {
      ShowMessage(m_textImagePath + ": cannot be recognised (" + e.what() + ")");
      m_workerStatus = kRunInputFailed;
    }
    // Queued after every position and message of the run.
    QMetaObject::invokeMethod(this, [this] { OnWorkerDone(m_workerStatus); },
                              Qt::QueuedConnection);
  });
  if (!m_finished) {
    QEventLoop loop;
    connect(this, &RecognitionRun::Finished, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return m_status;
}

void RecognitionRun::OnWorkerDone(int status) {
  if (m_finished) return;
  if (m_worker.joinable()) m_worker.join();
  SetPlatform(m_previousPlatform);
  m_platform.reset();
  m_finished = true;
  m_status = status;
  emit Finished(status);
}

void RecognitionRun::Stop() {
  if (!m_worker.joinable()) return;
  Cancel();
  m_platform->Abandon();
  m_worker.join();
  // Ends the run now; the worker's own report, still queued, then does nothing.
  OnWorkerDone(m_workerStatus);
}

}  // namespace lumiro
