// gui_thread_platform.h - platform calls made on a worker thread, answered
// on the user-interface thread.
//
// Message boxes, questions, file dialogs and the editor belong to the
// user-interface thread.  While a recognition runs on a worker thread this
// platform stands in for the desktop's: a call from the worker is posted to
// the user-interface thread, in the order made, and the worker waits until it
// has been answered (a message box closed); a call made on the user-interface
// thread goes straight through.
#ifndef LUMIRO_APP_GUI_THREAD_PLATFORM_H
#define LUMIRO_APP_GUI_THREAD_PLATFORM_H

#include <QObject>
#include <memory>

#include "platform/platform.h"

namespace lumiro {

class CGuiThreadPlatform final : public CPlatform {
 public:
  // Forwards to `target` on the thread of `context`; both must outlive this
  // object or be abandoned first.
  CGuiThreadPlatform(CPlatform& target, QObject* context);
  ~CGuiThreadPlatform() override;  // abandons

  // From now on calls from other threads show nothing and return at once
  // (false or an empty path), and those waiting for an answer return so.
  // Calls on the user-interface thread still go through.
  void Abandon();

  void ShowMessage(std::string_view text) override;
  bool AskYesNo(std::string_view text, std::string_view caption) override;
  std::string ChooseFile(std::string_view title, std::string_view pattern) override;
  bool OpenInEditor(const std::string& path) override;

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;  // also held by the calls posted
  QObject* m_context;
};

}  // namespace lumiro

#endif  // LUMIRO_APP_GUI_THREAD_PLATFORM_H
