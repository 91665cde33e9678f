// take_screenshot.cc - a picture of the main window for the documentation,
// taken without a display: the window opens a page as "Browse" would, runs
// "Recognise Text" when weights are given, and is grabbed to a PNG file.
//   cmake --build build --target lumiro-screenshot
//   QT_QPA_PLATFORM=offscreen build/app/lumiro-screenshot PAGE.bmp OUT.png [WEIGHTS]
// Everything is written in a temporary directory (the text image file, the
// result file); the recognised text is printed on standard output.
#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/ScrollBitmapDlg.h"
#include "engine/result_file.h"
#include "platform/recording_platform.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: lumiro-screenshot PAGE.bmp OUT.png [WEIGHTS]\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path page = fs::absolute(argv[1]);
  const fs::path out = fs::absolute(argv[2]);
  char pattern[] = "/tmp/lumiro-shot-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  setenv("HOME", dir.c_str(), 1);  // the result file goes there too
  fs::current_path(dir);
  if (argc == 4) fs::copy_file(fs::absolute(argv[3]), dir / "weights.nn");

  lumiro::CRecordingPlatform platform;
  lumiro::CPlatformScope scope(platform);
  platform.chosenFiles = {page.string()};
  lumiro::CScrollBitmapDlg window;
  window.SetDialogRunner(
      [](QDialog& d) { std::fprintf(stderr, "dialog: %s\n", qPrintable(d.windowTitle())); });
  window.SetPause([](int) {});
  window.show();
  window.OnBrowse();
  if (argc == 4) {
    window.OnRecogniseText();
    std::ifstream result(lumiro::DefaultResultPath());
    std::cout << result.rdbuf();
  }
  for (const std::string& m : platform.messages) std::fprintf(stderr, "message: %s\n", m.c_str());
  QApplication::processEvents();
  const bool saved = window.grab().save(QString::fromStdString(out.string()), "PNG", 0);
  fs::remove_all(dir);
  return saved ? 0 : 1;
}
