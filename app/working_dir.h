// working_dir.h - the desktop application's per-user working directory.
//
// Recognition writes the text image file into the directory that is current
// when a main window opens and looks for the weights file beside it.  The
// application therefore starts in $XDG_DATA_HOME/lumiro (by default
// ~/.local/share/lumiro) and copies the shipped weights file there, so that
// it works out of the box.
#ifndef LUMIRO_APP_WORKING_DIR_H
#define LUMIRO_APP_WORKING_DIR_H

#include <filesystem>
#include <span>
#include <string>

namespace lumiro {

// $XDG_DATA_HOME/lumiro when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/lumiro (the password entry's home when HOME is unset
// or empty).
std::filesystem::path UserWorkingDirectory();

// Creates `dir` (with its parents), copies the first existing file of
// `shippedWeights` to dir/weights.nn when that file does not exist yet, or
// when it is an unchanged copy of different shipped weights (a newer
// release's), and makes `dir` the current directory.  The hash of the copy is
// kept in dir/weights.nn.seeded; a weights file the user put there or changed
// is never replaced.  Returns 0, or -1 with `*error` (when given) saying what failed;
// the current directory is then unchanged.  No shipped weights file is not a
// failure: the application starts all the same.
int EnterWorkingDirectory(const std::filesystem::path& dir,
                          std::span<const std::filesystem::path> shippedWeights,
                          std::string* error = nullptr);

}  // namespace lumiro

#endif  // LUMIRO_APP_WORKING_DIR_H
