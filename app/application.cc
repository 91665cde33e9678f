// application.cc - the application's run: the splash window, modally.
#include "app/application.h"

#include "app/splash_window.h"

namespace lumiro {

int Application::Run() {
  SplashWindow splash(m_session);
  splash.exec();  // the result does not matter
  return 0;
}

}  // namespace lumiro
