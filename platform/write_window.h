// write_window.h - signals that end the process held back while a file being
// written has a name but not yet its whole content.
//
// A file is replaced by writing a new one beside it and renaming it over the
// old; an append is one write, undone when it fails.  A signal that ends the
// process between those steps would leave a temporary under a name, or half
// an append.  A front end that wants none installs EndSignalsAfterWriting()
// at its start; writers (io/replace_file.h, io/result_file.h) open a
// CWriteWindow around each such step.  A terminating signal that comes while
// any window is open, on any thread, ends the process once every window has
// closed, by that same signal at its default action (so the exit status is
// the signal's, as without the handler); one that comes when none is open
// ends it at once.  Without the handler installed a window costs two atomic
// counts and changes nothing.
#ifndef LUMIRO_PLATFORM_WRITE_WINDOW_H
#define LUMIRO_PLATFORM_WRITE_WINDOW_H

namespace lumiro {

class CWriteWindow {
 public:
  CWriteWindow();
  ~CWriteWindow();
  CWriteWindow(const CWriteWindow&) = delete;
  CWriteWindow& operator=(const CWriteWindow&) = delete;
};

// Installs the handler for SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE (one
// that is ignored when the process starts stays ignored, as under nohup),
// and ignores SIGXFSZ, so that a write past the file size limit (ulimit -f)
// fails with EFBIG like any other failed write instead of ending the process
// half-way.  Call once, before any thread is started.
void EndSignalsAfterWriting();

}  // namespace lumiro

#endif  // LUMIRO_PLATFORM_WRITE_WINDOW_H
