// replace_file.h - the one safe replacement of a file: the new content is
// written to a new file beside it, synced and renamed over it, so that a
// reader sees the old file or the new one, never a part, and a failure (a
// full disk, a signal) leaves the old file as it was.
//
// The new file has no name while it is written where the file system gives
// unnamed files (O_TMPFILE): a process killed meanwhile leaves nothing
// behind.  Elsewhere, and for writers that need a path, it is made under
// the temporary name NAME.tmp.PID.N, created exclusively (nothing planted
// under that name is followed); such names left by processes that no longer
// run are removed by the next replacement in that directory.  A symbolic
// link at the path is replaced, not followed.  The text image file of the
// import, the weights `lumiro-dev train -o` saves, the text `lumiro
// recognize -o` writes and the desktop application's working copy of the
// weights are all replaced so.
#ifndef LUMIRO_IO_REPLACE_FILE_H
#define LUMIRO_IO_REPLACE_FILE_H

#include <functional>
#include <string>

namespace lumiro {

// The mode of a new file: 0666, less the umask.
inline constexpr int kNewFileMode = -1;

// Replaces the file at `path` with what `write` writes to the file
// descriptor it is given (returning 0, or -1 with errno set).  The new file
// has `mode` from its creation: kNewFileMode less the umask, or any other
// mode exactly (a replaced file's own, so that a private file is never
// readable by others meanwhile).  Returns 0, or the errno value of the step
// that failed (EIO when `write` failed without one); `path` is then left as
// it was and the new file removed.  Its steps with a name on disk are
// write windows (platform/write_window.h).
int ReplaceFile(const std::string& path, const std::function<int(int fd)>& write,
                int mode = kNewFileMode);

// The same for a writer that opens the new file by its name: `save` is
// called with the path of a new, empty file beside `path` and returns 0, or
// -1 (errno set when it knows why).  Returns 0, or -1 with `*error` (when
// given) naming `path` and the problem: "cannot be written", with the
// system's reason when there is one.
int SaveThenRename(const std::string& path, const std::function<int(const std::string&)>& save,
                   std::string* error);

}  // namespace lumiro

#endif  // LUMIRO_IO_REPLACE_FILE_H
