// main.cc - lumiro-gui: the desktop application.
//
// Starts in the per-user working directory (seeded with the shipped weights)
// with the Qt platform installed, then lives as long as the splash window.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/qt_platform.h"
#include "app/resources.h"
#include "app/working_dir.h"
#include "engine/core/shipped_networks.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  lumiro::LoadResources();
  QIcon icon(":/lumiro/icon-32.png");
  icon.addFile(":/lumiro/icon-16.png");
  QApplication::setWindowIcon(icon);
  QGuiApplication::setDesktopFileName("lumiro");

  const std::vector<std::filesystem::path> weights = {lumiro::ShippedWeightsPath()};
  std::string error;
  if (lumiro::EnterWorkingDirectory(lumiro::UserWorkingDirectory(), weights, &error) != 0) {
    // The program still runs, in the directory it was started in.
    lumiro::ErrorPrintf("lumiro-gui: %s\n", error.c_str());
  }

  lumiro::CQtPlatform platform;
  lumiro::SetPlatform(&platform);
  lumiro::Application app;
  const int status = app.Run();
  lumiro::SetPlatform(nullptr);
  return status;
}
