// recognition_run.h - one recognition run on a worker thread, so that the
// main window stays responsive (repaints, Esc, closing) while it runs.
//
// The run reports its progress positions as signals on the user-interface
// thread and shows its messages there, in the order the recognizer made
// them (through a CGuiThreadPlatform installed for the run).  Cancelling is
// cooperative: the recognizer sees it through CProgress::IsCancelled()
// between characters and returns kRunCancelled.
#ifndef LUMIRO_APP_RECOGNITION_RUN_H
#define LUMIRO_APP_RECOGNITION_RUN_H

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace lumiro {

class CGuiThreadPlatform;

class RecognitionRun : public QObject {
  Q_OBJECT

 public:
  // One recognition (RecognizeText or a stand-in), called on the worker
  // thread with copies of the paths and threshold.
  using Recognizer = std::function<int(const std::string& textImagePath,
                                       const std::string& weightsPath, int threshold,
                                       CProgress& progress)>;

  RecognitionRun(Recognizer recognize, std::string textImagePath, std::string weightsPath,
                 int threshold, QObject* parent = nullptr);
  // Stops a run that is still going (see Stop).
  ~RecognitionRun() override;

  // Starts the run on a worker thread and handles the user-interface
  // thread's events until it has ended; returns its status.  Called once, on
  // the user-interface thread, whose current platform the run's messages go
  // to; that platform is the current one again when Exec returns.
  int Exec();

  // Asks the recognizer to stop at its next check; thread-safe.
  void Cancel() { m_cancelled = true; }
  bool IsCancelled() const { return m_cancelled; }

  // Cancels, drops the messages not yet shown (the recognizer gets no
  // answer and goes on), and waits for the worker thread to end.  Exec then
  // returns.
  void Stop();

 signals:
  // A progress position set by the recognizer (on the user-interface thread).
  void ProgressChanged(int position);
  void Finished(int status);

 private:
  class Progress;
  // On the user-interface thread, once the worker has ended.
  void OnWorkerDone(int status);

  Recognizer m_recognize;
  std::string m_textImagePath, m_weightsPath;
  int m_threshold;
  std::atomic<bool> m_cancelled{false};
  std::unique_ptr<CGuiThreadPlatform> m_platform;
  CPlatform* m_previousPlatform = nullptr;
  int m_workerStatus = 0;  // written by the worker before it ends
  std::thread m_worker;
  bool m_finished = false;
  int m_status = 0;
};

}  // namespace lumiro

#endif  // LUMIRO_APP_RECOGNITION_RUN_H
