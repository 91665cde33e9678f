// ScrollBitmapDlg.h - the main window: the path field and "Browse", the
// scrollable picture area, the progress bar and the commands "Recognise
// Text", "View Result", "ClearData", "About" and "Exit"; and the About
// dialog.
//
// The window only wires: choosing and checking a bitmap, importing it,
// recognising and the result file all belong to the engine.  Everything the
// user must answer (message boxes, the file dialog, the editor) goes through
// the platform layer; the modal dialogs, the pause after a run, the
// recognition itself and the process exit go through replaceable functions,
// so that tests drive the window without blocking.
#ifndef LUMIRO_APP_SCROLLBITMAPDLG_H
#define LUMIRO_APP_SCROLLBITMAPDLG_H

#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "app/CCommonDialog1.h"
#include "app/view_layout.h"
#include "platform/platform.h"

class QAction;
class QFrame;
class QLineEdit;
class QProgressBar;
class QScrollBar;

namespace lumiro {

// The About dialog: the icon, the product line, the maker and the web site.
class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

class CScrollBitmapDlg : public QDialog {
  Q_OBJECT

 public:
  // Runs a dialog modally (default: exec()).
  using DialogRunner = std::function<void(QDialog&)>;
  // Waits on the user-interface thread (default: handles no user input for
  // that many milliseconds).
  using PauseFunction = std::function<void(int milliseconds)>;
  // Ends the process (default: std::exit).
  using ExitFunction = std::function<void(int status)>;
  // One recognition run (default: RecognizeText into the user's result file).
  using Recognizer = std::function<int(const std::string& textImagePath,
                                       const std::string& weightsPath, CProgress& progress)>;

  // System menu command of the About item (the low four bits are the
  // desktop's own and are ignored).
  static constexpr int kIdmAboutBox = 0x0010;

  // The window with its controls at their template positions; records the
  // current directory in g_workingDir (OnInitDialog).
  explicit CScrollBitmapDlg(QWidget* parent = nullptr);
  ~CScrollBitmapDlg() override;

  void SetDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }
  void SetPause(PauseFunction pause) { m_pause = std::move(pause); }
  void SetExitFunction(ExitFunction exit) { m_exit = std::move(exit); }
  void SetRecognizer(Recognizer recognize) { m_recognize = std::move(recognize); }

  // Commands.
  void OnBrowse();
  void OnRecogniseText();
  void OnClearData();
  void OnViewResult();
  void OnAbout();
  void OnExit();
  // A system menu command: kIdmAboutBox shows the About dialog.
  void OnSysCommand(int id);
  // A bitmap dropped on the window: the selection of "Browse" with that name
  // in place of the first file dialog's answer.
  void OnDropBitmap(const std::string& name);
  // Scroll requests (ScrollRequest codes) of the vertical and horizontal bar.
  void OnVScroll(int request, int thumbPosition);
  void OnHScroll(int request, int thumbPosition);

  // Read-only views for tests and screenshots.
  const QPixmap& Picture() const { return m_bitmap; }
  int HorizontalOffset() const { return m_hPos; }
  int VerticalOffset() const { return m_vPos; }
  QRect ViewRect() const { return m_viewRect; }
  QAction* AboutAction() const { return m_aboutAction; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class CPictureView;

  void OnInitDialog();
  // One selection, repeated after a refused bit depth; `given` stands in for
  // the first file dialog's answer.
  void SelectBitmap(std::optional<std::string> given);
  void ReleasePicture();
  // Steps L1 to L7: the view rectangle, the draw point and the bars.
  void LayOutView();
  // Paints the picture's visible block into the picture area.
  void PaintView(QPainter& painter, const QWidget& view);
  // Background erase of the picture area; skipped while a scroll request
  // waits for its repaint.  Returns whether it erased.
  bool OnEraseBkgnd(QPainter& painter, const QWidget& view);
  void OnScrollAction(QScrollBar* bar, int action);

  QRect m_viewRect;     // interior of the picture frame, window coordinates
  ViewLayout m_layout;  // the last layout: draw point, bars, scroll maxima
  int m_scrolling = 0;  // 1 while a scroll request waits for its repaint
  int m_hPos = 0, m_vPos = 0;
  int m_drawX = 0, m_drawY = 0;
  QProgressBar* m_progress = nullptr;
  QFrame* m_picture = nullptr;  // the picture frame
  QScrollBar* m_vScrollBar = nullptr;
  QScrollBar* m_hScrollBar = nullptr;
  CCommonDialog1 m_fileDialog;
  QString m_path;  // the name last returned by the file dialog
  QLineEdit* m_pathField = nullptr;
  QIcon m_hIcon;
  QPixmap m_bitmap;  // the loaded picture; null when none
  QPoint m_viewOrigin;
  QSize m_viewSize;
  CPictureView* m_view = nullptr;
  QAction* m_aboutAction = nullptr;

  DialogRunner m_runDialog;
  PauseFunction m_pause;
  ExitFunction m_exit;
  Recognizer m_recognize;
};

}  // namespace lumiro

#endif  // LUMIRO_APP_SCROLLBITMAPDLG_H
