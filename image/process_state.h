// process_state.h - the process-wide state shared by import, separation,
// recognition and the desktop application, all in one place.
//
// One thread uses it; nothing is locked.  Tests call ResetProcessState() to
// start from the state of a fresh process.
#ifndef LUMIRO_IMAGE_PROCESS_STATE_H
#define LUMIRO_IMAGE_PROCESS_STATE_H

#include <string>
#include <vector>

namespace lumiro {

// Threshold computed by the last bitmap import; 0 until one has run.
extern int g_importThreshold;

// Ink threshold of separation: takes the value g_importThreshold holds during
// static initialisation (0) and keeps it for the life of the process.
extern int g_segThreshold;

// A table of per-component marks (component numbers from 1).  It grows with
// the page, so every component number has an entry; asking for a number
// outside the table yields 0.
class CMarkTable {
 public:
  int Get(int k) const {
    return k >= 0 && static_cast<size_t>(k) < m_marks.size() ? m_marks[static_cast<size_t>(k)] : 0;
  }
  void Set(int k);  // k >= 0; grows the table when needed
  void Reserve(int count);
  void Clear();     // every entry back to 0
  size_t Size() const { return m_marks.size(); }

 private:
  std::vector<int> m_marks;
};

// Space marks: a space follows component k.  Line-break marks: a line break
// follows component k.  Written by separation, cleared after every run.
extern CMarkTable g_spaceMarks;
extern CMarkTable g_lineBreakMarks;

// Path strings of the application.
extern std::string g_workingDir;      // current directory when a main window opened
extern std::string g_bitmapPath;      // the bitmap last accepted by Browse
extern std::string g_recognitionDir;  // directory of the last import; empty before
extern std::string g_textImagePath;   // g_recognitionDir + "/charx.txt"
extern std::string g_weightsPath;     // g_recognitionDir + "/weights.nn"

// Back to the state of a freshly started process (for tests).
void ResetProcessState();

}  // namespace lumiro

#endif  // LUMIRO_IMAGE_PROCESS_STATE_H
