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
#include "platform/write_window.h"

int main(int argc, char** argv) {
  // A signal never leaves half an append or a temporary behind, and the
  // file size limit fails a write as any failure does.
  lumiro::EndSignalsAfterWriting();
  QApplication application(argc, argv);
  lumiro::LoadResources();
  QIcon icon(":/lumiro/icon-32.png");
  icon.addFile(":/lumiro/icon-16.png");
  QApplication::setWindowIcon(icon);
  QGuiApplication::setDesktopFileName("lumiro");

  const std::vector<std::filesystem::path> weights = {lumiro::ShippedWeightsPath()};
  std::string error;
  std::filesystem::path privateDir;
  if (lumiro::EnterWorkingDirectory(lumiro::UserWorkingDirectory(), weights, &error) != 0) {
    // The program still runs, in a private directory of its own, never in
    // the directory it was started in unchecked.
    lumiro::ErrorPrintf("lumiro-gui: %s\n", error.c_str());
    if (lumiro::EnterPrivateWorkingDirectory(weights, privateDir, &error) == 0) {
      lumiro::ErrorPrintf("lumiro-gui: working in %s until the program ends\n",
                          privateDir.c_str());
    } else {
      lumiro::ErrorPrintf("lumiro-gui: %s\n", error.c_str());
      return 1;
    }
  }

  lumiro::CQtPlatform platform;
  lumiro::SetPlatform(&platform);
  lumiro::Application app;
  const int status = app.Run();
  lumiro::SetPlatform(nullptr);
  if (!privateDir.empty()) {
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(privateDir, ec);
  }
  return status;
}
