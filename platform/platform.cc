// platform.cc - the process-wide platform and diagnostic streams.
#include "platform/platform.h"

#include <cstdarg>

namespace lumiro {
namespace {

// Holds the process-wide platform and the two output streams as plain globals without a lock,
// which the functions below read on every call.
CPlatform* g_platform = nullptr;
std::FILE* g_diagnostics = stdout;
std::FILE* g_errors = stderr;

}  // namespace

CPlatform& CurrentPlatform() { return g_platform != nullptr ? *g_platform : TerminalPlatform(); }

// Only the pointer is kept, so the object must outlive its use here; null brings back
// TerminalPlatform().
void SetPlatform(CPlatform* platform) { g_platform = platform; }

void ShowMessage(std::string_view text) { CurrentPlatform().ShowMessage(text); }

std::FILE* DiagnosticStream() { return g_diagnostics; }
std::FILE* ErrorStream() { return g_errors; }
void SetDiagnosticStream(std::FILE* stream) { g_diagnostics = stream; }
void SetErrorStream(std::FILE* stream) { g_errors = stream; }

void DiagnosticPrintf(const char* format, ...) {
  // A null stream turns this output off; the test comes first because vfprintf needs a real
  // stream.
  if (g_diagnostics == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(g_diagnostics, format, args);
  va_end(args);
}

void ErrorPrintf(const char* format, ...) {
  if (g_errors == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(g_errors, format, args);
  va_end(args);
}

}  // namespace lumiro
