// save_then_rename.h - a file replaced only by a complete new version: the
// new content is saved under a temporary name in the file's directory,
// synced and renamed over the file.
//
// `lumiro recognize -o FILE` replaces its result this way and `lumiro-dev
// train -o FILE` its weights, so a run that is interrupted or fails while
// saving (disk full, a signal) never truncates what FILE held before.
#ifndef LUMIRO_CLI_SAVE_THEN_RENAME_H
#define LUMIRO_CLI_SAVE_THEN_RENAME_H

#include <functional>
#include <string>

namespace lumiro::cli {

// Calls `save` with the path of a new, empty file beside `path` (named
// `path`.tmp.PID.N); when it returns 0, syncs that file and renames it over
// `path`.  Returns 0, or -1 with `*error` (when given) naming `path` and the
// problem: `save` failed, or the temporary file could not be made, synced or
// renamed.  On failure the temporary file is removed and `path` is left as it
// was.
int SaveThenRename(const std::string& path, const std::function<int(const std::string&)>& save,
                   std::string* error);

}  // namespace lumiro::cli

#endif  // LUMIRO_CLI_SAVE_THEN_RENAME_H
