// weights_lookup.h - which weights file the `lumiro` command reads when
// none is named.
//
// Only the weights shipped with the program count: share/lumiro/weights.nn
// beside the directory of the running executable, the layout `cmake
// --install` makes (bin/lumiro, share/lumiro/weights.nn) and the build tree
// copies (build/cli/lumiro, build/share/lumiro/weights.nn).  The input's
// directory, the current directory and the source tree are never looked at,
// so nobody who can write there decides the recognised text.
#ifndef LUMIRO_CLI_WEIGHTS_LOOKUP_H
#define LUMIRO_CLI_WEIGHTS_LOOKUP_H

#include <string>

namespace lumiro::cli {

// The shipped weights file, found from /proc/self/exe (symbolic links to
// the executable resolved).  The path is given whether or not a file is
// there, so that a missing file is reported by the one who opens it; empty
// only when the executable's own path cannot be read.
std::string ShippedWeightsPath();

}  // namespace lumiro::cli

#endif  // LUMIRO_CLI_WEIGHTS_LOOKUP_H
