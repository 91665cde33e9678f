// terminal_platform.cc - messages and progress on a terminal.
#include "platform/terminal_platform.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace lumiro {

// The terminal platform is built on the first call and lives until the process exits; C++ makes
// that first construction thread-safe.
CPlatform& TerminalPlatform() {
  static CTerminalPlatform terminal;
  return terminal;
}

void CTerminalPlatform::ShowMessage(std::string_view text) {
  // Texts may carry their own trailing line feed; print exactly one.
  std::string line(text);
  // The empty test comes first because back() needs at least one character; an empty text prints a
  // blank line.
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

bool CTerminalPlatform::AskYesNo(std::string_view text, std::string_view caption) {
  // With input from a pipe or file there is nobody to ask, so the answer is No and none of that
  // input is consumed.
  if (!isatty(STDIN_FILENO)) return false;
  std::cerr << caption << ": " << text << " [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  // Only the first character counts: "yes" is Yes, while " y" or a bare Enter is No.
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

std::string CTerminalPlatform::ChooseFile(std::string_view title, std::string_view pattern) {
  if (!isatty(STDIN_FILENO)) return {};
  std::cerr << title << " (" << pattern << "): " << std::flush;
  std::string path;
  if (!std::getline(std::cin, path)) return {};
  return path;
}

bool CTerminalPlatform::OpenInEditor(const std::string& path) {
  // The command line has no editor to open; name the file instead.
  std::cerr << path << '\n';
  return true;
}

CTerminalProgress::CTerminalProgress() : m_enabled(isatty(STDERR_FILENO) != 0) {}

CTerminalProgress::~CTerminalProgress() {
  if (m_drawn) std::fputs("\r\033[K", stderr);
}

void CTerminalProgress::SetPos(int position) {
  if (!m_enabled) return;
  if (position < 0) position = 0;
  if (position > 100) position = 100;
  constexpr int kWidth = 40;
  // Rounds down, so 99 fills 39 cells and only 100 fills all 40. The clamping above keeps both
  // cell counts from going negative before the casts to size_t.
  const int filled = position * kWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '.');
  // The text has the same width at every position, so each drawing fully covers the last one.
  std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), position);
  std::fflush(stderr);
  m_drawn = true;
}

}  // namespace lumiro
