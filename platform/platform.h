// platform.h - the small user-interface layer the engine talks to.
//
// The engine never draws a window or prints a message itself: it shows
// messages and moves a progress bar through these interfaces.  The desktop
// application provides a Qt implementation, the `lumiro` command a terminal
// one, and the tests a recording one.
#ifndef LUMIRO_PLATFORM_PLATFORM_H
#define LUMIRO_PLATFORM_PLATFORM_H

#include <cstdio>
#include <string>
#include <string_view>

namespace lumiro {

// A progress control whose position the engine sets (range 0..100).
class CProgress {
 public:
  virtual ~CProgress() = default;
  virtual void SetPos(int position) = 0;
  // Asked between characters of a run: true ends the run, which then shows
  // and writes nothing.  Thread-safe where the control is set from another
  // thread than the run's.
  virtual bool IsCancelled() const { return false; }
};

// A progress control that ignores every position.
class CNullProgress final : public CProgress {
 public:
  void SetPos(int) override {}
};

// Everything the program asks of the desktop (or of its stand-in).
class CPlatform {
 public:
  virtual ~CPlatform() = default;
  // A message with only an OK button, captioned with the program's title.
  // Returns when the user has closed it.
  virtual void ShowMessage(std::string_view text) = 0;
  // A question with Yes and No buttons; true for Yes.
  virtual bool AskYesNo(std::string_view text, std::string_view caption) = 0;
  // An open-file dialog; the full path chosen, empty when nothing was chosen.
  virtual std::string ChooseFile(std::string_view title, std::string_view pattern) = 0;
  // Starts the user's text editor on a file without waiting for it.
  // Returns false when it could not be started.
  virtual bool OpenInEditor(const std::string& path) = 0;
};

// The process-wide platform.  Before SetPlatform is called this is a terminal
// platform (messages on standard error).  The caller keeps ownership of the
// object it passes and must keep it alive while it is current; passing
// nullptr restores the default.
CPlatform& CurrentPlatform();
void SetPlatform(CPlatform* platform);
// The terminal platform (terminal_platform.h), one for the process.
CPlatform& TerminalPlatform();

// Shorthand for CurrentPlatform().ShowMessage(text).
void ShowMessage(std::string_view text);

// Diagnostic streams of the recognition (per-character lines, training and
// testing progress) and of per-character errors.  Default: stdout and stderr.
// A null stream discards what is written to it.
std::FILE* DiagnosticStream();
std::FILE* ErrorStream();
void SetDiagnosticStream(std::FILE* stream);
void SetErrorStream(std::FILE* stream);

// printf-style writing to the diagnostic and error streams; nothing is
// written while the stream is null.
void DiagnosticPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ErrorPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lumiro

#endif  // LUMIRO_PLATFORM_PLATFORM_H
