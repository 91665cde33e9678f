// process_state.cc - definitions of the process-wide state.
#include "image/process_state.h"

namespace lumiro {

int g_importThreshold = 0;
// Dynamic initialisation in the same translation unit, after the line above:
// it copies the initial 0, whatever later imports compute.
int g_segThreshold = g_importThreshold;

CMarkTable g_spaceMarks;
CMarkTable g_lineBreakMarks;

std::string g_workingDir;
std::string g_bitmapPath;
std::string g_recognitionDir;
std::string g_textImagePath;
std::string g_weightsPath;

void CMarkTable::Set(int k) {
  if (k < 0) return;
  if (static_cast<size_t>(k) >= m_marks.size()) m_marks.resize(static_cast<size_t>(k) + 1, 0);
  m_marks[static_cast<size_t>(k)] = 1;
}

void CMarkTable::Reserve(int count) {
  if (count > 0 && static_cast<size_t>(count) > m_marks.size())
    m_marks.resize(static_cast<size_t>(count), 0);
}

void CMarkTable::Clear() { m_marks.assign(m_marks.size(), 0); }

void ResetProcessState() {
  g_importThreshold = 0;
  g_segThreshold = 0;
  g_spaceMarks.Clear();
  g_lineBreakMarks.Clear();
  g_workingDir.clear();
  g_bitmapPath.clear();
  g_recognitionDir.clear();
  g_textImagePath.clear();
  g_weightsPath.clear();
}

}  // namespace lumiro
