// qt_platform.cc - message boxes, file dialog, editor and progress on Qt.
#include "app/qt_platform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace lumiro {
namespace {

QString ToQString(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Boxes and dialogs belong to the window the user is working in.
QWidget* DialogParent() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

}  // namespace

QString ProgramTitle() {
  const QString path = QCoreApplication::applicationFilePath();
  return path.isEmpty() ? QCoreApplication::applicationName() : QFileInfo(path).baseName();
}

void CQtPlatform::ShowMessage(std::string_view text) {
  QMessageBox box(QMessageBox::NoIcon, ProgramTitle(), ToQString(text), QMessageBox::Ok,
                  DialogParent());
  box.exec();
}

bool CQtPlatform::AskYesNo(std::string_view text, std::string_view caption) {
  QMessageBox box(QMessageBox::Question, ToQString(caption), ToQString(text),
                  QMessageBox::Yes | QMessageBox::No, DialogParent());
  return box.exec() == QMessageBox::Yes;
}

std::string CQtPlatform::ChooseFile(std::string_view title, std::string_view pattern) {
  // The program runs in its own data directory; the user's pictures are
  // elsewhere: start in the folder of the last choice, first in the home.
  static QString startDir = QDir::homePath();
  const QString path =
      QFileDialog::getOpenFileName(DialogParent(), ToQString(title), startDir, ToQString(pattern));
  if (!path.isEmpty()) startDir = QFileInfo(path).absolutePath();
  return QFile::encodeName(path).toStdString();
}

bool CQtPlatform::OpenInEditor(const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
}

void CQtProgress::SetPos(int position) {
  if (m_bar == nullptr) return;
  m_bar->setValue(position);
  m_bar->repaint();
}

}  // namespace lumiro
