// take_screenshot.cc - a picture of the main window for the documentation,
// taken without a display: the window opens a page as "Browse" would, runs
// "Recognise Text" when weights are given, and is grabbed to a PNG file.
//   cmake --build build --target lumiro-screenshot
//   QT_QPA_PLATFORM=offscreen build/app/lumiro-screenshot [--shown-as PATH] PAGE.bmp OUT.png [WEIGHTS]
// Everything is written in a temporary directory (the text image file, the
// result file); the recognised text is printed on standard output.  With
// --shown-as the path field shows PATH instead of the page's own path, so
// that the picture names no directory of the machine it was taken on.
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "app/main_window.h"
#include "app/session.h"
#include "io/result_file.h"
#include "platform/platform.h"

namespace {

// The page's grey levels in the picture area brought to a few levels, so
// that the scanner noise of the paper (grey 230 to 250, all above 220) becomes one flat
// grey and the PNG file stays small; the window itself is kept exact.
void PosterisePage(QImage& image, const QRect& view) {
  static constexpr int kLevels[] = {0, 40, 80, 120, 160, 200, 240};
  for (int y = view.top(); y <= view.bottom(); ++y) {
    for (int x = view.left(); x <= view.right(); ++x) {
      const int g = qGray(image.pixel(x, y));
      int best = 0;
      for (int level : kLevels) {
        if (std::abs(level - g) < std::abs(best - g)) best = level;
      }
      image.setPixel(x, y, qRgb(best, best, best));
    }
  }
}

// The desktop as the screenshot needs it: the file dialog chooses the page,
// messages go to standard error, no question is asked, no editor started.
class CScreenshotPlatform final : public lumiro::CPlatform {
 public:
  explicit CScreenshotPlatform(std::string page) : m_page(std::move(page)) {}
  void ShowMessage(std::string_view text) override {
    std::fprintf(stderr, "message: %.*s\n", static_cast<int>(text.size()), text.data());
  }
  bool AskYesNo(std::string_view, std::string_view) override { return false; }
  std::string ChooseFile(std::string_view, std::string_view) override {
    return std::exchange(m_page, std::string());
  }
  bool OpenInEditor(const std::string&) override { return true; }

 private:
  std::string m_page;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QString shownAs;
  if (argc >= 3 && std::string(argv[1]) == "--shown-as") {
    shownAs = QString::fromLocal8Bit(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr,
                 "usage: lumiro-screenshot [--shown-as PATH] PAGE.bmp OUT.png [WEIGHTS]\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path page = fs::absolute(argv[1]);
  const fs::path out = fs::absolute(argv[2]);
  const fs::path weights = argc == 4 ? fs::absolute(argv[3]) : fs::path();
  char pattern[] = "/tmp/lumiro-shot-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  setenv("HOME", dir.c_str(), 1);  // the result file goes there too
  fs::current_path(dir);
  std::error_code ec;
  if (!weights.empty() && !fs::copy_file(weights, dir / "weights.nn", ec)) {
    std::fprintf(stderr, "lumiro-screenshot: cannot copy %s\n", weights.c_str());
    fs::remove_all(dir, ec);
    return 1;
  }
  lumiro::SetDiagnosticStream(nullptr);  // only the text is printed

  CScreenshotPlatform platform(page.string());
  lumiro::SetPlatform(&platform);
  lumiro::Session session;
  lumiro::MainWindow window(session);
  window.SetDialogRunner(
      [](QDialog& d) { std::fprintf(stderr, "dialog: %s\n", qPrintable(d.windowTitle())); });
  window.SetPause([](int) {});
  window.show();
  window.Browse();
  if (!shownAs.isEmpty()) window.findChild<QLineEdit*>("path")->setText(shownAs);
  if (!weights.empty()) {
    window.RecogniseText();
    std::ifstream result(lumiro::DefaultResultPath());
    std::cout << result.rdbuf();
  }
  QApplication::processEvents();
  QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  PosterisePage(shot, window.ViewRect());
  const bool saved = shot.save(QString::fromStdString(out.string()), "PNG", 0);
  lumiro::SetPlatform(nullptr);
  fs::remove_all(dir, ec);
  return saved ? 0 : 1;
}
