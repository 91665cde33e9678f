// application.h - the application: its session and how long the program
// lives.
//
// The program is a nest of modal windows: the splash window runs modally
// for as long as the program lives, and every main window runs modally on
// top of it.  When the splash window closes the program ends.
#ifndef LUMIRO_APP_APPLICATION_H
#define LUMIRO_APP_APPLICATION_H

#include "app/session.h"

namespace lumiro {

class Application {
 public:
  // Runs the splash window modally and returns when it has closed, with
  // the program's exit status (0).  Needs a QApplication.
  int Run();

  Session& GetSession() { return m_session; }

 private:
  Session m_session;  // shared by every main window of the run
};

}  // namespace lumiro

#endif  // LUMIRO_APP_APPLICATION_H
