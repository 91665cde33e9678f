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

// Creates `dir` (with its parents), makes it the current directory, and
// copies the first readable regular file of `shippedWeights` to weights.nn
// there when that name is free, or when it holds an unchanged copy of
// different shipped weights (a newer release's).  The hash of the copy is kept
// in weights.nn.seeded; a weights file the user put there or changed, or
// anything else under that name, is never replaced.  Copies are written to
// fresh temporary files (mkstemp) and renamed into place; files are read
// without blocking and within a weights file's length, so a FIFO or a
// symbolic link planted in the directory neither hangs the start nor gets
// written through.
//
// A `dir` that is a symbolic link, that another user owns or that others
// may write to (group or world writable, sticky or not) is refused: who can
// write there decides the weights, hence the text.  A `dir` that is missing
// is made 0700.  Returns 0, or -1 with
// `*error` (when given) saying what failed or why the directory was refused;
// the current directory is then unchanged and nothing is written.  No shipped
// weights file is not a failure: the application starts all the same.
int EnterWorkingDirectory(const std::filesystem::path& dir,
                          std::span<const std::filesystem::path> shippedWeights,
                          std::string* error = nullptr);

// Where the application works when its own directory is refused: a new
// directory of mode 0700 (mkdtemp) in $XDG_RUNTIME_DIR when that is the
// user's private directory, else in the system's temporary directory,
// entered and seeded as EnterWorkingDirectory does.  Returns 0 with `made`
// its path (the caller removes it when the application ends), or -1 with
// `*error` (when given) saying why.
int EnterPrivateWorkingDirectory(std::span<const std::filesystem::path> shippedWeights,
                                 std::filesystem::path& made, std::string* error = nullptr);

}  // namespace lumiro

#endif  // LUMIRO_APP_WORKING_DIR_H
