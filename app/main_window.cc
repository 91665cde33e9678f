// main_window.cc - the main window (template 595 x 374 dialog units), its
// commands, and the picture view with its scroll handling.
#include "app/main_window.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/about_dialog.h"
#include "app/dialog_template.h"
#include "app/picture_dialog.h"
#include "app/qt_platform.h"
#include "app/reading_setting.h"
#include "app/resources.h"
#include "io/bmp_file.h"
#include "io/bmp_import.h"
#include "engine/recognize_text.h"
#include "io/result_file.h"

namespace lumiro {
namespace {

// The window's title, as the product has always spelt it.
constexpr const char* kMainTitle = "Optical Character Recoginition";
constexpr int kRunPauseMs = 1000;
constexpr int kExitStatus = -1;

QString FromLocal(const std::string& path) {
  return QFile::decodeName(path.c_str());
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void ExecDialog(QDialog& dialog) {
  dialog.exec();
}

// The pause after a successful run: the window stays painted but takes no
// input, like the desktop's sleep on the user-interface thread.
void PauseIgnoringInput(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// The engine's run into the user's result file, reading as `reading`.
MainWindow::Recognizer RecognizeIntoResultFile(Reading reading) {
  return [reading](const std::string& textImagePath, const std::string& weightsPath,
                   int threshold, CProgress& progress) {
    return RecognizeText(textImagePath, weightsPath, threshold, progress,
                         ResultTarget{DefaultResultPath()}, reading);
  };
}

// The desktop's scroll bar actions as scroll request codes.  Moving the
// slider counts as dragging the thumb only while the thumb is held; the
// wheel and "Scroll here" are requests like the arrows.
int RequestOf(const QScrollBar& bar, int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      return kScrollLineUp;
    case QAbstractSlider::SliderSingleStepAdd:
      return kScrollLineDown;
    case QAbstractSlider::SliderPageStepSub:
      return kScrollPageUp;
    case QAbstractSlider::SliderPageStepAdd:
      return kScrollPageDown;
    case QAbstractSlider::SliderToMinimum:
      return kScrollTop;
    case QAbstractSlider::SliderToMaximum:
      return kScrollBottom;
    case QAbstractSlider::SliderMove:
      return bar.isSliderDown() ? kScrollThumbTrack : kScrollThumbPosition;
    default:
      return kScrollEnd;
  }
}

QFrame* RaisedPanel(QWidget* parent, const QRect& geometry) {
  auto* frame = new QFrame(parent);
  frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
  frame->setLineWidth(2);
  frame->setGeometry(geometry);
  return frame;
}

QPushButton* Button(QWidget* parent, const char* text, const char* name, const QRect& geometry) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setGeometry(geometry);
  return button;
}

}  // namespace

// ---------------------------------------------------------- picture view

// The interior of the picture frame.  It lies above the frames and group
// boxes of the template, so the picture covers them, and lets mouse input
// through to the window.
class MainWindow::PictureView final : public QWidget {
 public:
  explicit PictureView(MainWindow* owner) : QWidget(owner), m_owner(owner) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    m_owner->PaintView(painter, *this);
  }

 private:
  MainWindow* m_owner;
};

// ------------------------------------------------------------ main window

MainWindow::MainWindow(Session& session, QWidget* parent)
    : QDialog(parent),
      m_session(session),
      m_runDialog(ExecDialog),
      m_pause(PauseIgnoringInput),
      m_exit([](int status) { std::exit(status); }) {
  LoadResources();
  UseTemplateFont(*this);
  setWindowTitle(kMainTitle);
  QIcon icon(":/lumiro/icon-32.png");
  icon.addFile(":/lumiro/icon-16.png");
  setWindowIcon(icon);
  setFixedSize(DluSize(595, 374));
  setAcceptDrops(true);

  // Frames first, so that the controls lie above them.
  RaisedPanel(this, DluRect(7, 7, 270, 66));
  RaisedPanel(this, DluRect(281, 7, 185, 66));
  auto* pictureGroup = new QGroupBox(this);
  pictureGroup->setGeometry(DluRect(7, 87, 447, 280));
  RaisedPanel(this, DluRect(466, 7, 122, 360));
  auto* instructions = new QLabel(this);
  const QPixmap panel(":/lumiro/instructions.png");
  instructions->setPixmap(panel);
  instructions->setGeometry(QRect(DluRect(471, 10, 0, 0).topLeft(), panel.size()));

  // The picture frame: a sunken edge inside a raised one, 5 pixels in all.
  m_pictureFrame = new QFrame(this);
  m_pictureFrame->setObjectName("pictureFrame");
  m_pictureFrame->setFrameStyle(QFrame::Box | QFrame::Sunken);
  m_pictureFrame->setLineWidth(1);
  m_pictureFrame->setMidLineWidth(3);
  m_pictureFrame->setGeometry(DluRect(7, 87, 459, 281));
  m_view = new PictureView(this);
  m_view->setGeometry(m_pictureFrame->geometry() - QMargins(5, 5, 5, 5));

  m_pathField = new QLineEdit(this);
  m_pathField->setObjectName("path");
  m_pathField->setGeometry(DluRect(15, 18, 252, 17));

  auto* recognise = Button(this, "Recognise Text", "recognise", DluRect(70, 46, 144, 16));
  auto* browse = Button(this, "Browse", "browse", DluRect(304, 18, 47, 18));
  auto* about = Button(this, "About", "about", DluRect(358, 18, 47, 18));
  about->setFocusPolicy(Qt::ClickFocus);  // no tab stop
  auto* exit = Button(this, "Exit", "exit", DluRect(412, 18, 47, 18));
  auto* view = Button(this, "View Result", "viewResult", DluRect(358, 44, 47, 18));
  auto* clear = Button(this, "ClearData", "clearData", DluRect(304, 44, 47, 18));

  m_progress = new QProgressBar(this);
  m_progress->setObjectName("progress");
  m_progress->setTextVisible(false);
  m_progress->setGeometry(DluRect(7, 74, 459, 13));

  // The bars stay hidden until a picture larger than the view is laid out.
  m_hScrollBar = new QScrollBar(Qt::Horizontal, this);
  m_hScrollBar->setObjectName("hScrollBar");
  m_hScrollBar->setGeometry(DluRect(7, 356, 459, 11));
  m_vScrollBar = new QScrollBar(Qt::Vertical, this);
  m_vScrollBar->setObjectName("vScrollBar");
  m_vScrollBar->setGeometry(DluRect(456, 94, 10, 260));
  for (QScrollBar* bar : {m_hScrollBar, m_vScrollBar}) {
    bar->setPageStep(0);
    bar->hide();
    connect(bar, &QScrollBar::actionTriggered, this,
            [this, bar](int action) { OnScrollAction(bar, action); });
  }

  // The desktop's window menu cannot be extended here: the About item lives
  // in the window's context menu and on F1.
  m_aboutAction = new QAction("&About Lumiro", this);
  m_aboutAction->setShortcut(QKeySequence(Qt::Key_F1));
  m_aboutAction->setShortcutContext(Qt::WindowShortcut);
  addAction(m_aboutAction);
  m_adaptiveAction = new QAction("A&daptive reading", this);
  m_adaptiveAction->setObjectName("adaptiveReading");
  m_adaptiveAction->setCheckable(true);
  m_adaptiveAction->setChecked(LoadReading() == Reading::kAdaptive);
  m_adaptiveAction->setToolTip(
      "Read pages with rules measured on each page (its size, spacing and lines) instead of "
      "the fixed rules");
  connect(m_adaptiveAction, &QAction::toggled, this,
          [](bool on) { SaveReading(on ? Reading::kAdaptive : Reading::kExact); });

  connect(browse, &QPushButton::clicked, this, &MainWindow::Browse);
  connect(about, &QPushButton::clicked, this, &MainWindow::ShowAbout);
  connect(m_aboutAction, &QAction::triggered, this, &MainWindow::ShowAbout);
  connect(recognise, &QPushButton::clicked, this, &MainWindow::RecogniseText);
  connect(clear, &QPushButton::clicked, this, &MainWindow::ClearData);
  connect(view, &QPushButton::clicked, this, &MainWindow::ViewResult);
  connect(exit, &QPushButton::clicked, this, &MainWindow::Exit);

  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  m_session.workingDir = ec ? std::string() : cwd.string();
}

MainWindow::~MainWindow() = default;  // a run is on RecogniseText's stack

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(m_aboutAction);
  menu.addSeparator();
  menu.addAction(m_adaptiveAction);
  menu.exec(event->globalPos());
}

Reading MainWindow::CurrentReading() const {
  return m_adaptiveAction->isChecked() ? Reading::kAdaptive : Reading::kExact;
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Esc stops a running recognition and leaves the window open.
  if (m_run != nullptr && event->key() == Qt::Key_Escape) {
    m_run->Cancel();
    return;
  }
  // Enter closes the window like its OK command, unless a button has the
  // focus, which Enter then presses.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && qobject_cast<QPushButton*>(focusWidget()) == nullptr) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void MainWindow::done(int result) {
  if (m_run != nullptr) m_run->Cancel();
  QDialog::done(result);
}

// ----------------------------------------------------------------- Browse

void MainWindow::Browse() {
  if (m_run == nullptr) SelectBitmap(std::nullopt);
}

void MainWindow::DropBitmap(const std::string& name) {
  if (m_run == nullptr) SelectBitmap(name);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  if (data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile()) {
    event->acceptProposedAction();
  }
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  const std::string name = QFile::encodeName(urls.first().toLocalFile()).toStdString();
  // The selection shows message boxes and file dialogs: run it once the
  // drag and drop has finished.
  QTimer::singleShot(0, this, [this, name] { DropBitmap(name); });
}

void MainWindow::ReleasePicture() {
  m_picture = QPixmap();
  m_view->update();
}

void MainWindow::SelectBitmap(std::optional<std::string> given) {
  for (;;) {
    std::string name;
    if (given) {
      name = *given;
      given.reset();
    } else {
      name = m_fileDialog.ChooseBitmap();
    }
    // The field shows the name even when the checks below refuse it.
    const QString path = FromLocal(name);
    m_pathField->setText(path);
    ReleasePicture();
    m_vOffset = 0;
    m_hOffset = 0;

    if (name.empty()) {
      ShowMessage("Please Select a picture file");
      return;
    }
    if (!EndsWith(name, "bmp")) {
      ShowMessage("Please Select a .bmp file");
      return;
    }
    QPixmap picture;
    if (!picture.load(path, "BMP")) {
      ShowMessage("Load Image Failed");
      return;
    }
    m_picture = picture;
    LayOutView();
    // Shown even when its depth is refused below: the message box's own
    // event loop paints it.
    m_view->update();

    const int bitCount = ReadBmpBitCount(name);
    if (bitCount == 8) {
      m_session.bitmapPath = name;
      ImportIntoSession();
      return;
    }
    if (bitCount == 24) {
      ShowMessage("The Bmp should be  8 bit only..");
    } else {
      ShowMessage("Bmp should  be  8 bit only");
    }
  }
}

void MainWindow::ImportIntoSession() {
  std::string error;
  int threshold = 0;
  int imported = -1;
  try {
    imported = ImportBmp(m_session.bitmapPath, m_session.workingDir, &threshold, &error);
  } catch (const std::exception& e) {
    // Nothing thrown in the import ends the program: said as its failure.
    error = m_session.bitmapPath + ": cannot be imported (" + e.what() + ")";
  }
  if (imported != 0) {
    // The text image file of the last import stays; say why this one did
    // not replace it.
    ShowMessage(error);
    return;
  }
  m_session.recognitionDir = m_session.workingDir;
  m_session.importThreshold = threshold;
}

void MainWindow::LayOutView() {
  // The frame's interior in window coordinates.
  const QRect inner = m_pictureFrame->contentsRect().normalized();
  m_viewRect = QRect(m_pictureFrame->mapTo(this, inner.topLeft()), inner.size());
  m_view->setGeometry(m_viewRect);

  m_layout = lumiro::LayOutView(m_viewRect.x(), m_viewRect.y(), m_viewRect.width(),
                                m_viewRect.height(), m_picture.width(), m_picture.height());
  auto place = [](QScrollBar* bar, const LayoutRect& r, bool shown, int maximum) {
    bar->setGeometry(r.x, r.y, r.width, r.height);
    bar->setRange(0, maximum);
    bar->setValue(0);
    bar->setVisible(shown);
    bar->raise();
  };
  place(m_hScrollBar, m_layout.hBar, m_layout.hBarShown, m_layout.hMaximum);
  place(m_vScrollBar, m_layout.vBar, m_layout.vBarShown, m_layout.vMaximum);
}

// ---------------------------------------------------------- paint, scroll

void MainWindow::PaintView(QPainter& painter, const QWidget& view) {
  if (!m_scrollPending) painter.fillRect(view.rect(), view.palette().window());
  if (!m_picture.isNull()) {
    // The view-sized block at the offsets, limited to the picture's pixels.
    const QPoint offsets(m_hOffset, m_vOffset);
    const QRect block = QRect(offsets, m_viewRect.size()) & m_picture.rect();
    const QPoint target =
        QPoint(m_layout.drawX, m_layout.drawY) + (block.topLeft() - offsets) - view.pos();
    painter.drawPixmap(target, m_picture, block);
  }
  m_scrollPending = false;
}

void MainWindow::OnScrollAction(QScrollBar* bar, int action) {
  const int request = RequestOf(*bar, action);
  if (bar == m_vScrollBar) {
    ScrollVertically(request, bar->sliderPosition());
  } else {
    ScrollHorizontally(request, bar->sliderPosition());
  }
}

void MainWindow::ScrollVertically(int request, int thumbPosition) {
  m_vOffset = ScrollOffsetAfter(request, thumbPosition, m_vOffset, m_layout.vMaximum);
  m_vScrollBar->setValue(m_vOffset);
  m_scrollPending = true;
  m_view->update();
}

void MainWindow::ScrollHorizontally(int request, int thumbPosition) {
  m_hOffset = ScrollOffsetAfter(request, thumbPosition, m_hOffset, m_layout.hMaximum);
  m_hScrollBar->setValue(m_hOffset);
  m_scrollPending = true;
  m_view->update();
}

// --------------------------------------------------------------- commands

void MainWindow::RecogniseText() {
  if (m_run != nullptr) return;  // one run at a time
  // Without an import there is no text image file to read.
  if (!m_session.HasImport()) {
    ShowMessage("Click on Browse Button first");
    return;
  }
  m_progress->setRange(0, 100);
  m_progress->show();
  m_session.textImagePath = m_session.recognitionDir + "/charx.txt";
  m_session.weightsPath = m_session.recognitionDir + "/weights.nn";

  CQtProgress bar(m_progress);
  // The reading is fixed for the run: toggling it meanwhile counts for the next.
  RecognitionRun run(m_recognize ? m_recognize : RecognizeIntoResultFile(CurrentReading()),
                     m_session.textImagePath, m_session.weightsPath, m_session.importThreshold);
  connect(&run, &RecognitionRun::ProgressChanged, this,
          [&bar](int position) { bar.SetPos(position); });
  m_run = &run;
  const int status = run.Exec();
  m_run = nullptr;

  if (status == kRunCancelled || !isVisible()) {
    // Stopped by the user (Esc, or the window closed): nothing to show, and
    // the bar is empty as before any run.
    m_progress->reset();
    return;
  }
  if (status == kRunOk) {
    bar.SetPos(100);
    m_pause(kRunPauseMs);
    m_progress->hide();
    PictureDialog success(kSuccessDialog);
    m_runDialog(success);
    CurrentPlatform().OpenInEditor(DefaultResultPath());
  } else {
    // The bar stays where the run left it.
    PictureDialog failure(kFailureDialog);
    m_runDialog(failure);
  }
}

void MainWindow::ClearData() {
  if (!CurrentPlatform().AskYesNo(
          "Are You sure u want to remove the Recognition Text File in C drive", "yes,no")) {
    return;
  }
  std::error_code ec;
  std::filesystem::remove(DefaultResultPath(), ec);  // nothing to report when it fails
}

void MainWindow::ViewResult() {
  CurrentPlatform().OpenInEditor(DefaultResultPath());
}

void MainWindow::ShowAbout() {
  AboutDialog about;
  m_runDialog(about);
}

void MainWindow::Exit() {
  // The process ends at once: a running recognition is stopped first, so
  // that no thread is left working while the process exits.
  if (m_run != nullptr) m_run->Stop();
  m_exit(kExitStatus);
}

}  // namespace lumiro
