// main_window.h - the main window: the path field and "Browse", the
// scrollable picture area, the progress bar and the commands "Recognise
// Text", "View Result", "ClearData", "About" and "Exit".
//
// The window's context menu holds "About Lumiro" and the checkable
// "Adaptive reading" (off by default, remembered between runs,
// reading_setting.h): while it is on, "Recognise Text" reads the page
// adaptively; while off, with the fixed rules.
//
// "Recognise Text" runs the recognition on a worker thread: the window keeps
// painting and answering while it runs, Esc or closing the window cancels
// it, and Browse and Recognise Text wait for it to end (they are ignored
// meanwhile).
//
// The window only wires: choosing and checking a bitmap, importing it,
// recognising and the result file all belong to the engine.  What the
// commands remember (the working directory, the imported page, its
// threshold) lives in the application's Session.  Everything the user must
// answer (message boxes, the file dialog, the editor) goes through the
// platform layer; the modal dialogs, the pause after a run, the recognition
// itself and the process exit go through replaceable functions, so that
// tests drive the window without blocking.
#ifndef LUMIRO_APP_MAIN_WINDOW_H
#define LUMIRO_APP_MAIN_WINDOW_H

#include <QDialog>
#include <QPixmap>
#include <QRect>
#include <functional>
#include <optional>
#include <string>

#include "app/file_dialog.h"
#include "app/recognition_run.h"
#include "app/session.h"
#include "app/view_layout.h"
#include "engine/recognizer.h"
#include "platform/platform.h"

class QAction;
class QFrame;
class QLineEdit;
class QPainter;
class QProgressBar;
class QScrollBar;

namespace lumiro {

class MainWindow : public QDialog {
  Q_OBJECT

 public:
  // Runs a dialog modally (default: exec()).
  using DialogRunner = std::function<void(QDialog&)>;
  // Waits on the user-interface thread (default: handles no user input for
  // that many milliseconds).
  using PauseFunction = std::function<void(int milliseconds)>;
  // Ends the process (default: std::exit).
  using ExitFunction = std::function<void(int status)>;
  // One recognition run, called on a worker thread (default: RecognizeText
  // into the user's result file, with the reading "Adaptive reading"
  // chose when the run started).  One set with SetRecognizer replaces it
  // for either reading.
  using Recognizer = RecognitionRun::Recognizer;

  // The window with its controls at their template positions; records the
  // current directory in session.workingDir.  `session` must outlive the
  // window.
  explicit MainWindow(Session& session, QWidget* parent = nullptr);
  ~MainWindow() override;

  void SetDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }
  void SetPause(PauseFunction pause) { m_pause = std::move(pause); }
  void SetExitFunction(ExitFunction exit) { m_exit = std::move(exit); }
  void SetRecognizer(Recognizer recognize) { m_recognize = std::move(recognize); }

  // A bitmap dropped on the window: the selection of "Browse" with that name
  // in place of the first file dialog's answer.
  void DropBitmap(const std::string& name);
  // Scroll requests (ScrollRequest codes) of the vertical and horizontal bar.
  void ScrollVertically(int request, int thumbPosition);
  void ScrollHorizontally(int request, int thumbPosition);

  // Read-only views for tests and screenshots.
  const QPixmap& Picture() const { return m_picture; }
  int HorizontalOffset() const { return m_hOffset; }
  int VerticalOffset() const { return m_vOffset; }
  QRect ViewRect() const { return m_viewRect; }
  QAction* AboutAction() const { return m_aboutAction; }
  QAction* AdaptiveReadingAction() const { return m_adaptiveAction; }
  // The reading the next "Recognise Text" uses.
  Reading CurrentReading() const;

 public slots:
  // The commands of the buttons (and of the About action).
  void Browse();
  void RecogniseText();
  void ClearData();
  void ViewResult();
  void ShowAbout();
  void Exit();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Every way of closing the window; cancels a recognition that is running.
  void done(int result) override;

 private:
  class PictureView;

  // One selection, repeated after a refused bit depth; `given` stands in for
  // the first file dialog's answer.
  void SelectBitmap(std::optional<std::string> given);
  void ReleasePicture();
  // The view rectangle, the draw point and the bars for the loaded picture.
  // Imports session.bitmapPath into the working directory; on success the
  // session records where the text image file went and its threshold.
  void ImportIntoSession();
  void LayOutView();
  // Paints the picture area: the background (skipped while a scroll request
  // waits for its repaint), then the picture's visible block.
  void PaintView(QPainter& painter, const QWidget& view);
  void OnScrollAction(QScrollBar* bar, int action);

  Session& m_session;
  QRect m_viewRect;     // interior of the picture frame, window coordinates
  ViewLayout m_layout;  // the last layout: draw point, bars, scroll maxima
  bool m_scrollPending = false;  // a scroll request waits for its repaint
  int m_hOffset = 0, m_vOffset = 0;
  QProgressBar* m_progress = nullptr;
  QFrame* m_pictureFrame = nullptr;
  QScrollBar* m_vScrollBar = nullptr;
  QScrollBar* m_hScrollBar = nullptr;
  FileDialog m_fileDialog;
  QLineEdit* m_pathField = nullptr;
  QPixmap m_picture;  // the loaded picture; null when none
  PictureView* m_view = nullptr;
  QAction* m_aboutAction = nullptr;
  QAction* m_adaptiveAction = nullptr;  // checkable; saved when toggled
  RecognitionRun* m_run = nullptr;  // the recognition running, if any

  DialogRunner m_runDialog;
  PauseFunction m_pause;
  ExitFunction m_exit;
  Recognizer m_recognize;  // empty: the engine, with the current reading
};

}  // namespace lumiro

#endif  // LUMIRO_APP_MAIN_WINDOW_H
