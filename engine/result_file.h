// result_file.h - where recognised text is appended.
//
// The desktop application appends every run's text to recognition.txt in
// the user's home directory; the `lumiro` command writes to standard output
// or to the file named with -o.
#ifndef LUMIRO_ENGINE_RESULT_FILE_H
#define LUMIRO_ENGINE_RESULT_FILE_H

#include <string>

namespace lumiro {

// $HOME/recognition.txt, or the password entry's home directory when HOME
// is unset or empty.
std::string DefaultResultPath();

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_RESULT_FILE_H
