// ScrollBitmapDlg.cc - the main window (template 595 x 374 dialog units),
// its commands, the picture view with its scroll handlers, and the About
// dialog (template 323 x 174).
#include "app/ScrollBitmapDlg.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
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
#include <system_error>

#include "app/completed.h"
#include "app/dialog_template.h"
#include "app/inter.h"
#include "app/qt_platform.h"
#include "app/resources.h"
#include "engine/bitmap_file.h"
#include "engine/bitmap_import.h"
#include "engine/recognition.h"
#include "engine/result_file.h"
#include "app/app_state.h"

namespace lumiro {
namespace {

// The window's title, as the product has always spelt it.
constexpr const char* kMainTitle = "Optical Character Recoginition";
// How long OnRecogniseText leaves the full bar on screen after a successful run before hiding it.
constexpr int kRunPauseMs = 1000;
// On POSIX systems a parent process sees only the low eight bits of the status, so -1 arrives
// there as 255.
constexpr int kExitStatus = -1;

// Decodes with the same file name encoding that dropEvent encodes with, so a dropped path comes
// back unchanged for display and loading.
QString FromLocal(const std::string& path) {
  return QFile::decodeName(path.c_str());
}

// The size test must come first: for a name shorter than the suffix the unsigned subtraction would
// wrap around. The comparison is case-sensitive, so "a.BMP" does not end with "bmp".
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The default m_runDialog. It drops the dialog's result code, so callers cannot tell OK from
// Cancel.
void ExecDialog(QDialog& dialog) {
  dialog.exec();
}

// The pause after a successful run: the window stays painted but takes no
// input, like the desktop's sleep on the user-interface thread.
void PauseIgnoringInput(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  // Repaints and the timer that ends this loop are still handled. User input is held back rather
  // than discarded; Qt delivers it once an ordinary event loop runs again.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// The default m_recognize. It reads g_importThreshold when called, so a run uses the threshold
// stored by the last import, not one fixed when the window was built.
int RecognizeIntoResultFile(const std::string& textImagePath, const std::string& weightsPath,
                            CProgress& progress) {
  return RecognizeText(textImagePath, weightsPath, g_importThreshold, progress);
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
      // SliderMove also arrives for the wheel, so the action alone cannot tell a drag; the
      // slider's pressed state decides.
      return bar.isSliderDown() ? kScrollThumbTrack : kScrollThumbPosition;
    default:
      return kScrollEnd;
  }
}

// The parent owns the frame, so callers may ignore the returned pointer. Siblings created later
// are stacked above it, which makes the order of calls significant.
QFrame* RaisedPanel(QWidget* parent, const QRect& geometry) {
  auto* frame = new QFrame(parent);
  frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
  frame->setLineWidth(2);
  frame->setGeometry(geometry);
  return frame;
}

// The object name is never displayed; it lets findChild locate the button. The parent owns the
// button.
QPushButton* Button(QWidget* parent, const char* text, const char* name, const QRect& geometry) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setGeometry(geometry);
  return button;
}

}  // namespace

// ---------------------------------------------------------------- About

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  LoadResources();
  UseTemplateFont(*this);
  setWindowTitle("Information");
  setFixedSize(DluSize(323, 174));

  auto* icon = new QLabel(this);
  icon->setPixmap(QPixmap(":/lumiro/icon-32.png"));
  // Only the corner is converted from dialog units; the size stays in pixels to match the 32-pixel
  // image.
  icon->setGeometry(QRect(DluRect(11, 17, 0, 0).topLeft(), QSize(32, 32)));

  // Plain text format keeps Qt from interpreting markup in the string. The label is returned so
  // that a caller can style it further, as the framed caption below does.
  auto text = [this](const QString& s, const QRect& geometry) {
    auto* label = new QLabel(s, this);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(geometry);
    return label;
  };
  text("Times New Roman Recognition Demo", DluRect(73, 20, 136, 12));
  text("Lumiro " LUMIRO_VERSION " by the Lumiro team", DluRect(74, 48, 136, 8));
  text("Comapany Website", DluRect(83, 76, 67, 13))->setFrameStyle(QFrame::Panel | QFrame::Raised);
  text("https://lumiro.example.org", DluRect(195, 76, 121, 14));

  auto* ok = new QPushButton("OK", this);
  ok->setGeometry(DluRect(114, 153, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// ---------------------------------------------------------- picture view

// The interior of the picture frame.  It lies above the frames and group
// boxes of the template, so the picture covers them, and lets mouse input
// through to the window.
class CScrollBitmapDlg::CPictureView final : public QWidget {
 public:
  // The owner is also the Qt parent, so the view is deleted together with the window and needs no
  // cleanup of its own.
  explicit CPictureView(CScrollBitmapDlg* owner) : QWidget(owner), m_owner(owner) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Erasing must come before painting: OnEraseBkgnd tests m_scrolling and PaintView clears it.
    // In the reverse order the flag would already be 0 and the fill would cover the picture just
    // drawn.
    m_owner->OnEraseBkgnd(painter, *this);
    m_owner->PaintView(painter, *this);
  }

 private:
  CScrollBitmapDlg* m_owner;
};

// ------------------------------------------------------------ main window

CScrollBitmapDlg::CScrollBitmapDlg(QWidget* parent)
    : QDialog(parent),
      m_runDialog(ExecDialog),
      m_pause(PauseIgnoringInput),
      m_exit([](int status) { std::exit(status); }),
      m_recognize(RecognizeIntoResultFile) {
  LoadResources();
  m_hIcon.addFile(":/lumiro/icon-32.png");
  m_hIcon.addFile(":/lumiro/icon-16.png");
  UseTemplateFont(*this);
  setWindowTitle(kMainTitle);
  setFixedSize(DluSize(595, 374));
  // Without this Qt delivers neither dragEnterEvent nor dropEvent to the window.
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
  m_picture = new QFrame(this);
  m_picture->setObjectName("pictureFrame");
  m_picture->setFrameStyle(QFrame::Box | QFrame::Sunken);
  m_picture->setLineWidth(1);
  m_picture->setMidLineWidth(3);
  m_picture->setGeometry(DluRect(7, 87, 459, 281));
  m_view = new CPictureView(this);
  // The margin equals the frame's width: a Box frame draws line, mid-line and line, here 1 + 3 + 1
  // = 5 pixels. LayOutView later replaces this geometry with the frame's measured interior.
  m_view->setGeometry(m_picture->geometry() - QMargins(5, 5, 5, 5));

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

  m_hScrollBar = new QScrollBar(Qt::Horizontal, this);
  m_hScrollBar->setObjectName("hScrollBar");
  m_hScrollBar->setGeometry(DluRect(7, 356, 459, 11));
  m_vScrollBar = new QScrollBar(Qt::Vertical, this);
  m_vScrollBar->setObjectName("vScrollBar");
  m_vScrollBar->setGeometry(DluRect(456, 94, 10, 260));
  for (QScrollBar* bar : {m_hScrollBar, m_vScrollBar}) {
    // With a page step of 0 the bar moves nothing by itself on a page request; the new offset
    // comes from ScrollOffsetAfter in the scroll handlers.
    bar->setPageStep(0);
    connect(bar, &QScrollBar::actionTriggered, this,
            [this, bar](int action) { OnScrollAction(bar, action); });
  }

  connect(browse, &QPushButton::clicked, this, &CScrollBitmapDlg::OnBrowse);
  connect(about, &QPushButton::clicked, this, &CScrollBitmapDlg::OnAbout);
  connect(recognise, &QPushButton::clicked, this, &CScrollBitmapDlg::OnRecogniseText);
  connect(clear, &QPushButton::clicked, this, &CScrollBitmapDlg::OnClearData);
  connect(view, &QPushButton::clicked, this, &CScrollBitmapDlg::OnViewResult);
  connect(exit, &QPushButton::clicked, this, &CScrollBitmapDlg::OnExit);

  // Must come last, because it hides the scroll bars created above.
  OnInitDialog();
}

CScrollBitmapDlg::~CScrollBitmapDlg() = default;

void CScrollBitmapDlg::OnInitDialog() {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  // The error_code overload does not throw: an unreadable current directory gives an empty string.
  // Each new main window records the directory again, replacing the value of an earlier one.
  g_workingDir = ec ? std::string() : cwd.string();

  // The desktop's window menu cannot be extended here: the About item lives
  // in the window's context menu and on F1.
  m_aboutAction = new QAction("&About Lumiro", this);
  m_aboutAction->setShortcut(QKeySequence(Qt::Key_F1));
  m_aboutAction->setShortcutContext(Qt::WindowShortcut);
  // A shortcut works only for an action attached to a widget; this makes F1 work even though the
  // context menu is built only on request.
  addAction(m_aboutAction);
  connect(m_aboutAction, &QAction::triggered, this, [this] { OnSysCommand(kIdmAboutBox); });

  setWindowIcon(m_hIcon);
  m_vScrollBar->hide();
  m_hScrollBar->hide();
}

void CScrollBitmapDlg::OnSysCommand(int id) {
  // Masking with 0xFFF0 clears the low four bits: 0x0013 becomes 0x0010 and matches, while 0x0020
  // stays as it is and is ignored.
  if ((id & 0xFFF0) == kIdmAboutBox) {
    CAboutDlg about;
    m_runDialog(about);
  }
}

void CScrollBitmapDlg::contextMenuEvent(QContextMenuEvent* event) {
  // The menu lives only for this call. It does not own the action, whose parent is the window, so
  // the same action can be added again next time.
  QMenu menu(this);
  menu.addAction(m_aboutAction);
  menu.exec(event->globalPos());
}

void CScrollBitmapDlg::keyPressEvent(QKeyEvent* event) {
  // Enter closes the window like its OK command, unless a button has the
  // focus, which Enter then presses.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // QDialog answers Enter by clicking its default button, so Enter in the path field has to be
  // caught before the base class sees it.
  if (enter && qobject_cast<QPushButton*>(focusWidget()) == nullptr) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// ----------------------------------------------------------------- Browse

void CScrollBitmapDlg::OnBrowse() {
  SelectBitmap(std::nullopt);
}

void CScrollBitmapDlg::OnDropBitmap(const std::string& name) {
  SelectBitmap(name);
}

void CScrollBitmapDlg::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  // The emptiness test guards first(), which needs a non-empty list. Only the first URL decides,
  // and without acceptance here no drop event follows.
  if (data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile()) {
    event->acceptProposedAction();
  }
}

void CScrollBitmapDlg::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  // Copied out because the event's data does not outlive this handler, while the queued call runs
  // later. Having the window as its context, that call is cancelled if the window is destroyed
  // first.
  const std::string name = QFile::encodeName(urls.first().toLocalFile()).toStdString();
  // The selection shows message boxes and file dialogs: run it once the
  // drag and drop has finished.
  QTimer::singleShot(0, this, [this, name] { OnDropBitmap(name); });
}

void CScrollBitmapDlg::ReleasePicture() {
  m_bitmap = QPixmap();
  m_view->update();
}

// Each round clears the old picture, then checks for an empty name, the ending, loading and bit
// depth, in that order. The first three failures end the selection, as does an 8-bit picture
// whether or not its import succeeds; another depth starts a new round with the file dialog.
void CScrollBitmapDlg::SelectBitmap(std::optional<std::string> given) {
  for (;;) {
    std::string name;
    if (given) {
      name = *given;
      // Used up in the first round. If it stayed set, a dropped 24-bit file would be refused again
      // and again without the file dialog ever opening.
      given.reset();
    } else {
      m_fileDialog.ShowOpenDialog();
      name = m_fileDialog.GetChosenPath();
    }
    m_path = FromLocal(name);
    m_pathField->setText(m_path);
    // Done before the checks, so that each early return leaves no picture behind. The offsets
    // return to 0 with it, matching the bar values that LayOutView sets.
    ReleasePicture();
    m_vPos = 0;
    m_hPos = 0;

    if (name.empty()) {
      ShowMessage("Please Select a picture file");
      return;
    }
    if (!EndsWith(name, "bmp")) {
      ShowMessage("Please Select a .bmp file");
      return;
    }
    QPixmap picture;
    // Loads into a local pixmap, so m_bitmap stays null when loading fails.
    if (!picture.load(m_path, "BMP")) {
      ShowMessage("Load Image Failed");
      return;
    }
    // Must precede LayOutView, which takes the picture's width and height from m_bitmap.
    m_bitmap = picture;
    LayOutView();
    // Shown even when its depth is refused below: the message box's own
    // event loop paints it.
    m_view->update();

    // Read from the file, because a QPixmap is held in the display's format and its depth does not
    // tell that of the file.
    const int bitCount = ReadBitmapBitCount(name);
    if (bitCount == 8) {
      // Set before the import, so it names the chosen bitmap even if the import fails.
      // g_recognitionDir changes only on success, so a failure leaves recognition pointing at the
      // earlier import's directory.
      g_bitmapPath = name;
      std::string error;
      if (ImportBitmap(g_bitmapPath, g_workingDir, &g_importThreshold, &error) != 0) {
        // The text image file of the last import stays; say why this one
        // did not replace it.
        ShowMessage(error);
      } else {
        g_recognitionDir = g_workingDir;
      }
      return;
    }
    // Both messages lead to another round, for example with 24 or 4 bits. The refused picture
    // stays loaded until the next file dialog has been answered.
    if (bitCount == 24) {
      ShowMessage("The Bmp should be  8 bit only..");
    } else {
      ShowMessage("Bmp should  be  8 bit only");
    }
  }
}

void CScrollBitmapDlg::LayOutView() {
  // L1: the frame's interior in window coordinates.
  const QRect inner = m_picture->contentsRect().normalized();
  m_viewRect = QRect(m_picture->mapTo(this, inner.topLeft()), inner.size());
  m_viewSize = m_viewRect.size();
  m_viewOrigin = m_viewRect.topLeft();
  m_view->setGeometry(m_viewRect);

  // L2 to L7.
  m_layout = lumiro::LayOutView(m_viewOrigin.x(), m_viewOrigin.y(), m_viewSize.width(),
                                m_viewSize.height(), m_bitmap.width(), m_bitmap.height());
  m_drawX = m_layout.drawX;
  m_drawY = m_layout.drawY;
  auto place = [](QScrollBar* bar, const LayoutRect& r, bool shown, int maximum) {
    bar->setGeometry(r.x, r.y, r.width, r.height);
    bar->setRange(0, maximum);
    // The range is set first, so that 0 lies inside it. setValue does not emit actionTriggered, so
    // this reset never reaches OnScrollAction.
    bar->setValue(0);
    bar->setVisible(shown);
    bar->raise();
  };
  place(m_hScrollBar, m_layout.hBar, m_layout.hBarShown, m_layout.hMaximum);
  place(m_vScrollBar, m_layout.vBar, m_layout.vBarShown, m_layout.vMaximum);
}

// ---------------------------------------------------------- paint, scroll

bool CScrollBitmapDlg::OnEraseBkgnd(QPainter& painter, const QWidget& view) {
  if (m_scrolling == 1) return false;
  painter.fillRect(view.rect(), view.palette().window());
  return true;
}

void CScrollBitmapDlg::PaintView(QPainter& painter, const QWidget& view) {
  if (!m_bitmap.isNull()) {
    // The VW x VH block at the offsets, limited to the picture's pixels.
    const QRect block = QRect(QPoint(m_hPos, m_vPos), m_viewSize) & m_bitmap.rect();
    // The draw point is in window coordinates; subtracting view.pos() makes it local to the view.
    // With a picture 800 wide, a view 400 wide and offset 500, the block covers columns 500 to 799
    // and starts at the draw point.
    const QPoint target =
        QPoint(m_drawX, m_drawY) + (block.topLeft() - QPoint(m_hPos, m_vPos)) - view.pos();
    painter.drawPixmap(target, m_bitmap, block);
  }
  // Cleared even without a picture, so that the next paint not caused by scrolling fills the
  // background again.
  m_scrolling = 0;
}

void CScrollBitmapDlg::OnScrollAction(QScrollBar* bar, int action) {
  const int request = RequestOf(*bar, action);
  if (bar == m_vScrollBar) {
    // While actionTriggered is being handled, the slider position already reflects the action but
    // value() is still the old one.
    OnVScroll(request, bar->sliderPosition());
  } else {
    OnHScroll(request, bar->sliderPosition());
  }
}

void CScrollBitmapDlg::OnVScroll(int request, int thumbPosition) {
  m_vPos = ScrollOffsetAfter(request, thumbPosition, m_vPos, m_layout.vMaximum);
  // setValue also moves the slider position. The bar adopts that position once this signal
  // returns, so it keeps m_vPos instead of its own proposal.
  m_vScrollBar->setValue(m_vPos);
  // Set before the repaint, which update() only schedules; several scroll requests can therefore
  // merge into one paint at the latest offset.
  m_scrolling = 1;
  m_view->update();
}

void CScrollBitmapDlg::OnHScroll(int request, int thumbPosition) {
  m_hPos = ScrollOffsetAfter(request, thumbPosition, m_hPos, m_layout.hMaximum);
  m_hScrollBar->setValue(m_hPos);
  m_scrolling = 1;
  m_view->update();
}

// --------------------------------------------------------------- commands

void CScrollBitmapDlg::OnRecogniseText() {
  m_progress->setRange(0, 100);
  // An earlier successful run has hidden the bar.
  m_progress->show();
  // Built from the last successful import's directory, not from g_workingDir, which opening
  // another main window may have changed since. With "/data" the file is "/data/charx.txt".
  g_textImagePath = g_recognitionDir + "/charx.txt";
  g_weightsPath = g_recognitionDir + "/weights.nn";

  CQtProgress progress(m_progress);
  const int status = m_recognize(g_textImagePath, g_weightsPath, progress);
  if (status == 0) {
    // The order matters to the user: the full bar stays visible during the pause, then disappears
    // before the dialog. The runner blocks by default, so the editor opens only after the dialog
    // has closed.
    progress.SetPos(100);
    m_pause(kRunPauseMs);
    m_progress->hide();
    CCompletedDlg success;
    m_runDialog(success);
    CurrentPlatform().OpenInEditor(DefaultResultPath());
  } else {
    // The bar stays where the run left it.
    CInterDlg failure;
    m_runDialog(failure);
  }
}

void CScrollBitmapDlg::OnClearData() {
  if (!CurrentPlatform().AskYesNo(
          "Are You sure u want to remove the Recognition Text File in C drive", "yes,no")) {
    return;
  }
  std::error_code ec;
  // A file that is already gone is not an error here, and the error_code overload keeps other
  // failures from throwing out of a Qt slot.
  std::filesystem::remove(DefaultResultPath(), ec);  // nothing to report when it fails
}

void CScrollBitmapDlg::OnViewResult() {
  // Opens the same path that a successful run opens, without running recognition or checking here
  // that the file exists.
  CurrentPlatform().OpenInEditor(DefaultResultPath());
}

void CScrollBitmapDlg::OnAbout() {
  CAboutDlg about;
  m_runDialog(about);
}

void CScrollBitmapDlg::OnExit() {
  // The default, std::exit, neither returns nor unwinds the stack, so the nested modal loops are
  // not left one by one. A replacement may return, and the window then stays open.
  m_exit(kExitStatus);
}

}  // namespace lumiro
