// Tests of start-up: the splash window and its main windows, the end of the
// program, and the per-user working directory seeded with the weights.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "app/application.h"
#include "app/main_window.h"
#include "app/session.h"
#include "app/splash_window.h"
#include "app/working_dir.h"
#include "tests/app_test_util.h"
#include "tests/test_util.h"

namespace lumiro {
namespace {

namespace fs = std::filesystem;

// The names in a directory.
std::set<std::string> Entries(const fs::path& dir) {
  // A set, because directory_iterator yields names in no fixed order; comparing it with an
  // expected set also fails on an extra file left behind.
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

// Sets an environment variable for the life of the object.
class EnvScope {
 public:
  // A null value unsets the variable instead of setting it, so a test can also run as if the user
  // had never defined it.
  EnvScope(const char* name, const char* value) : m_name(name) {
    // The old value is copied into a std::string before the variable changes: the pointer getenv
    // returns may not survive the setenv or unsetenv below.
    if (const char* old = std::getenv(name)) m_old = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Puts back what the constructor found. m_old without a value means the variable did not exist,
  // which is not the same as an empty one, so it is removed again and not set to "".
  ~EnvScope() {
    if (m_old) {
      setenv(m_name, m_old->c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }

 private:
  // Only the pointer is kept and the destructor uses it again, so the name must outlive the
  // object; the callers here pass string literals.
  const char* m_name;
  std::optional<std::string> m_old;
};

}  // namespace

// QTest calls the private slots in the order they are declared, and a slot named with _data
// supplies the rows for the test of the same name. There is no init() or cleanup(), so each test
// that changes the current directory puts it back itself.
class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void splashOpensFreshMainWindows();
  void splashClosesOnEscAndEnter_data();
  void splashClosesOnEscAndEnter();
  void programEndsWhenSplashCloses();

  void userWorkingDirectory();
  void workingDirectoryIsSeededOnce();
  void workingDirectoryWithoutShippedWeights();
  void workingDirectoryThatCannotBeMade();
  void plantedLinkIsNotFollowed_data();
  void plantedLinkIsNotFollowed();
  void fifoDoesNotHangStart_data();
  void fifoDoesNotHangStart();
  void directoryOfSomeoneElseIsRefused();
  void directoryOthersMayWriteToIsRefused_data();
  void directoryOthersMayWriteToIsRefused();
  void privateDirectoryAfterARefusal();
};

// A double click on the splash window runs a main window modally, and closing that leads back to
// the splash. Both main windows share one Session but must not share their display: what the first
// one showed is gone in the second, while the session still remembers the import.
void StartupTest::splashOpensFreshMainWindows() {
  test::TempDir dir;
  const fs::path oldCwd = fs::current_path();
  fs::current_path(dir.path());  // where the main windows import to
  Session session;
  test::CScriptedPlatform platform;
  CPlatformScope scope(platform);
  const std::string page = dir.File("page.bmp");
  // 800 x 600 is larger than the picture view, so the scroll bars must appear in the first window;
  // that makes their absence in the second one a real check.
  test::WriteBmp(page, 800, 600, 8, [](int r, int c) { return (r + c) % 256; });

  SplashWindow splash(session);
  splash.show();
  QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));

  // The first main window: a picture is chosen, then the window is closed.
  bool opened = false;
  // Has to be in place before the double click: the main window runs inside the click, which
  // returns only once that window is closed. The handler sets opened, so a click that opens
  // nothing is noticed as well.
  test::NextModal first([&](QWidget* modal) {
    auto* main = qobject_cast<MainWindow*>(modal);
    QVERIFY(main != nullptr);
    opened = true;
    platform.rec.chosenFiles = {page};
    main->Browse();
    QVERIFY(!main->Picture().isNull());
    QVERIFY(main->findChild<QScrollBar*>("hScrollBar")->isVisible());
  });
  QTest::mouseDClick(&splash, Qt::LeftButton, Qt::NoModifier, QPoint(500, 400));
  QVERIFY(opened);
  QVERIFY(splash.isVisible());  // back at the splash window

  // The second one starts empty; the import of the first one stays.
  opened = false;
  test::NextModal second([&](QWidget* modal) {
    auto* main = qobject_cast<MainWindow*>(modal);
    QVERIFY(main != nullptr);
    opened = true;
    // The session still holds the first window's path at this point; the new window must not show
    // it.
    QVERIFY(main->Picture().isNull());
    QVERIFY(main->findChild<QLineEdit*>("path")->text().isEmpty());
    QVERIFY(!main->findChild<QScrollBar*>("hScrollBar")->isVisible());
    QVERIFY(!main->findChild<QScrollBar*>("vScrollBar")->isVisible());
  });
  QTest::mouseDClick(&splash, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  QVERIFY(opened);
  QVERIFY(splash.isVisible());
  // The second window browsed nothing, so these values can only come from the first; the session
  // outlives both windows.
  QCOMPARE(session.bitmapPath, page);
  QCOMPARE(session.recognitionDir, dir.path().string());
  fs::current_path(oldCwd);
}

void StartupTest::splashClosesOnEscAndEnter_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("result");
  // The expected number is what exec() returns: Esc rejects the dialog, while Return and the
  // keypad's Enter, two separate keys in Qt, both accept it.
  QTest::newRow("Esc") << int{Qt::Key_Escape} << int{QDialog::Rejected};
  QTest::newRow("Enter") << int{Qt::Key_Return} << int{QDialog::Accepted};
  QTest::newRow("keypad Enter") << int{Qt::Key_Enter} << int{QDialog::Accepted};
}

void StartupTest::splashClosesOnEscAndEnter() {
  QFETCH(int, key);
  QFETCH(int, result);
  Session session;
  SplashWindow splash(session);
  // The handler does nothing, so the key alone has to end exec(); without an effect from it the
  // splash would stay open.
  test::NextModal answer([](QWidget*) {}, static_cast<Qt::Key>(key));
  const int code = splash.exec();
  QCOMPARE(code, result);
  QVERIFY(!splash.isVisible());
}

void StartupTest::programEndsWhenSplashCloses() {
  // The splash window shows the picture at its top-left corner, maximised.
  bool sawSplash = false;
  // The handler only inspects the splash and does not close it itself; Run() returns after the
  // window has been closed, and sawSplash shows that there was one.
  test::NextModal answer([&](QWidget* modal) {
    auto* splash = qobject_cast<SplashWindow*>(modal);
    QVERIFY(splash != nullptr);
    sawSplash = true;
    QVERIFY(splash->windowState().testFlag(Qt::WindowMaximized));
    // findChild without a name takes the first label it meets, so another QLabel added to the
    // splash window could be measured here in place of the picture.
    const QLabel* picture = splash->findChild<QLabel*>();
    QVERIFY(picture != nullptr);
    QCOMPARE(picture->geometry(), QRect(0, 0, 1024, 768));
  });
  Application app;
  QCOMPARE(app.Run(), 0);
  QVERIFY(sawSplash);
}

// Only the path is worked out, so none of these directories has to exist. An absolute
// XDG_DATA_HOME gets "lumiro" appended; otherwise the path is built from HOME.
void StartupTest::userWorkingDirectory() {
  {
    EnvScope xdg("XDG_DATA_HOME", "/data/home");
    QCOMPARE(UserWorkingDirectory(), fs::path("/data/home/lumiro"));
  }
  {
    // A relative XDG_DATA_HOME is not to be used.
    EnvScope xdg("XDG_DATA_HOME", "relative/dir");
    // HOME is fixed too, so the expected path does not depend on who runs the test.
    EnvScope home("HOME", "/home/reader");
    QCOMPARE(UserWorkingDirectory(), fs::path("/home/reader/.local/share/lumiro"));
  }
  {
    EnvScope xdg("XDG_DATA_HOME", nullptr);
    EnvScope home("HOME", "/home/reader");
    QCOMPARE(UserWorkingDirectory(), fs::path("/home/reader/.local/share/lumiro"));
  }
}

// One directory goes through a series of starts, each building on the files the last one left. The
// record weights.nn.seeded decides whether weights.nn may be replaced: only while it still is the
// copy the record speaks of.
void StartupTest::workingDirectoryIsSeededOnce() {
  test::TempDir tmp;
  const fs::path oldCwd = fs::current_path();
  const fs::path shipped = tmp.path() / "share" / "weights.nn";
  fs::create_directories(shipped.parent_path());
  test::WriteFile(shipped.string(), "shipped weights\n");
  const fs::path dir = tmp.path() / "data" / "lumiro";
  const std::string weights = (dir / "weights.nn").string();
  // The first candidate does not exist: the next one is taken.
  const std::vector<fs::path> candidates{tmp.path() / "nowhere" / "weights.nn", shipped};
  // One start of the program. The directory entered is noted and the old one restored before the
  // comparisons, since QCOMPARE leaves the lambda on a failure.
  const auto enter = [&] {
    std::string error;
    const int result = EnterWorkingDirectory(dir, candidates, &error);
    const fs::path entered = fs::current_path();
    fs::current_path(oldCwd);
    QCOMPARE(result, 0);
    QCOMPARE(entered, dir);
  };

  enter();
  QCOMPARE(test::ReadFile(weights), std::string("shipped weights\n"));
  // The exact set shows that the copy and its record are there and that no partial file remains.
  QCOMPARE(Entries(dir), (std::set<std::string>{"weights.nn", "weights.nn.seeded"}));

  // An untouched copy follows the shipped weights of a newer release.
  test::WriteFile(shipped.string(), "newer shipped weights\n");
  enter();
  QCOMPARE(test::ReadFile(weights), std::string("newer shipped weights\n"));

  // The user's weights are never replaced, by this release or the next.
  test::WriteFile(weights, "own weights\n");
  enter();
  QCOMPARE(test::ReadFile(weights), std::string("own weights\n"));
  test::WriteFile(shipped.string(), "third shipped weights\n");
  enter();
  QCOMPARE(test::ReadFile(weights), std::string("own weights\n"));

  // Nor is a weights file that no record says we copied.
  fs::remove(dir / "weights.nn.seeded");
  // The text equals the first shipped weights, while the shipped file now holds the third. With
  // the record gone, looking like an earlier copy is not enough to be replaced.
  test::WriteFile(weights, "shipped weights\n");
  enter();
  QCOMPARE(test::ReadFile(weights), std::string("shipped weights\n"));
}

void StartupTest::workingDirectoryWithoutShippedWeights() {
  test::TempDir tmp;
  const fs::path oldCwd = fs::current_path();
  const fs::path dir = tmp.path() / "lumiro";
  const std::vector<fs::path> none{tmp.path() / "missing.nn"};
  // Having no weights to copy is not a failure: the directory is still made and entered, and the
  // result is 0.
  QCOMPARE(EnterWorkingDirectory(dir, none), 0);
  QCOMPARE(fs::current_path(), dir);
  QVERIFY(!fs::exists(dir / "weights.nn"));
  fs::current_path(oldCwd);
}

void StartupTest::workingDirectoryThatCannotBeMade() {
  test::TempDir tmp;
  const fs::path oldCwd = fs::current_path();
  test::WriteFile(tmp.File("file"), "x");
  std::string error;
  // The parent "file" is a regular file, so no directory can be made below it, not even by the
  // superuser. The failure must give a message and leave the current directory alone.
  QCOMPARE(EnterWorkingDirectory(tmp.path() / "file" / "lumiro", {}, &error), -1);
  QVERIFY(!error.empty());
  QCOMPARE(fs::current_path(), oldCwd);
}

void StartupTest::plantedLinkIsNotFollowed_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("weights");  // weights.nn afterwards; "link" when the link stays
  // The fixed names earlier releases wrote through, the record, the copy.
  QTest::newRow("weights.nn.partial") << "weights.nn.partial" << "shipped\n";
  QTest::newRow("weights.nn.seeded.partial") << "weights.nn.seeded.partial" << "shipped\n";
  QTest::newRow("weights.nn.seeded") << "weights.nn.seeded" << "shipped\n";
  QTest::newRow("weights.nn") << "weights.nn" << "link";
}

// The link is planted before the first start and points at a file with known text. In each row
// that text must survive; in the rows where weights.nn itself is not the link, seeding must still
// succeed with a regular copy.
void StartupTest::plantedLinkIsNotFollowed() {
  QFETCH(QString, name);
  QFETCH(QString, weights);
  test::TempDir tmp;
  const fs::path oldCwd = fs::current_path();
  const fs::path shipped = tmp.path() / "shipped.nn";
  test::WriteFile(shipped.string(), "shipped\n");
  const fs::path victim = tmp.path() / "victim";
  test::WriteFile(victim.string(), "not to be overwritten\n");
  const fs::path dir = tmp.path() / "lumiro";
  fs::create_directory(dir);
  const fs::path planted = dir / name.toStdString();
  fs::create_symlink(victim, planted);

  const std::vector<fs::path> candidates{shipped};
  QCOMPARE(EnterWorkingDirectory(dir, candidates), 0);
  fs::current_path(oldCwd);
  QCOMPARE(test::ReadFile(victim.string()), std::string("not to be overwritten\n"));
  if (weights == "link") {
    // Not a copy of ours: left as it is.
    QVERIFY(fs::is_symlink(dir / "weights.nn"));
  } else {
    QVERIFY(!fs::is_symlink(dir / "weights.nn"));
    QCOMPARE(test::ReadFile((dir / "weights.nn").string()), weights.toStdString());
  }
}

void StartupTest::fifoDoesNotHangStart_data() {
  // Where the FIFO is, and what else is there.  A start that hangs on it
  // is ended by the test's time limit.
  QTest::addColumn<QString>("fifo");
  QTest::addColumn<bool>("stamp");  // a record of older shipped weights
  QTest::newRow("weights.nn, with a record") << "weights.nn" << true;
  QTest::newRow("weights.nn") << "weights.nn" << false;
  QTest::newRow("weights.nn.seeded") << "weights.nn.seeded" << false;
  QTest::newRow("the first shipped candidate") << "../first.nn" << false;
}

// Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
// here. The start must get past it, enter the directory and leave the FIFO in place.
void StartupTest::fifoDoesNotHangStart() {
  QFETCH(QString, fifo);
  QFETCH(bool, stamp);
  test::TempDir tmp;
  const fs::path oldCwd = fs::current_path();
  const fs::path shipped = tmp.path() / "shipped.nn";
  test::WriteFile(shipped.string(), "shipped\n");
  const fs::path dir = tmp.path() / "lumiro";
  fs::create_directory(dir);
  // With the FIFO standing where the record belongs, an ordinary weights.nn is put beside it, so
  // the start meets existing weights whose record cannot be read.
  if (fifo == "weights.nn.seeded") test::WriteFile((dir / "weights.nn").string(), "older\n");
  if (stamp) test::WriteFile((dir / "weights.nn.seeded").string(), "0123456789abcdef\n");
  // Turns "lumiro/../first.nn" into "first.nn" beside the directory, the very path of the first
  // candidate below. In the other rows that candidate is simply missing.
  const fs::path pipe = (dir / fifo.toStdString()).lexically_normal();
  QCOMPARE(mkfifo(pipe.c_str(), 0600), 0);

  const std::vector<fs::path> candidates{tmp.path() / "first.nn", shipped};
  QCOMPARE(EnterWorkingDirectory(dir, candidates), 0);
  const fs::path entered = fs::current_path();
  fs::current_path(oldCwd);
  QCOMPARE(entered, dir);
  QVERIFY(fs::is_fifo(pipe));
  if (fifo == "../first.nn") {
    // The next candidate is taken.
    QCOMPARE(test::ReadFile((dir / "weights.nn").string()), std::string("shipped\n"));
  }
}

void StartupTest::directoryOfSomeoneElseIsRefused() {
  test::TempDir tmp;
  const fs::path oldCwd = fs::current_path();
  const fs::path shipped = tmp.path() / "shipped.nn";
  test::WriteFile(shipped.string(), "shipped\n");
  const std::vector<fs::path> candidates{shipped};

  // A symbolic link, even to a directory of one's own.
  const fs::path real = tmp.path() / "real";
  fs::create_directory(real);
  fs::create_directory_symlink(real, tmp.path() / "link");
  std::string error;
  QCOMPARE(EnterWorkingDirectory(tmp.path() / "link", candidates, &error), -1);
  QVERIFY2(error.find("symbolic link") != std::string::npos, error.c_str());
  QCOMPARE(fs::current_path(), oldCwd);
  // Still empty: the refusal came before anything was written through the link.
  QVERIFY(fs::is_empty(real));

  // Owned by another user: the superuser makes one, anyone else has "/".
  fs::path foreign = "/";
  // The superuser owns "/", so it would not count as foreign; but only the superuser can give a
  // directory away, and any id other than its own would do.
  if (geteuid() == 0) {
    foreign = tmp.path() / "foreign";
    fs::create_directory(foreign);
    QCOMPARE(chown(foreign.c_str(), 65534, 65534), 0);
  }
  // Cleared so that the search below cannot match text left from the first refusal.
  error.clear();
  QCOMPARE(EnterWorkingDirectory(foreign, candidates, &error), -1);
  QVERIFY2(error.find("owned by another user") != std::string::npos, error.c_str());
  QCOMPARE(fs::current_path(), oldCwd);
  QVERIFY(!fs::exists(foreign / "weights.nn"));
}

// The rows follow the write bits of group and others, mode & 022: 0770 gives 020 and 0702 gives
// 002, both refused; 0755 gives 0 and is accepted, since reading by others does no harm to the
// weights.
void StartupTest::directoryOthersMayWriteToIsRefused_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<bool>("refused");
  QTest::newRow("0777") << 0777 << true;
  // The sticky bit limits who may remove or rename entries, but others can still create new ones,
  // so it does not help.
  QTest::newRow("1777, sticky") << 01777 << true;
  QTest::newRow("0770") << 0770 << true;
  QTest::newRow("0702") << 0702 << true;
  QTest::newRow("0755") << 0755 << false;
  QTest::newRow("0700") << 0700 << false;
}

// The user's own directory, but writable by others: they could put weights
// there before the copy is made, or replace the copy.
void StartupTest::directoryOthersMayWriteToIsRefused() {
  QFETCH(int, mode);
  QFETCH(bool, refused);
  test::TempDir tmp;
  const fs::path oldCwd = fs::current_path();
  const fs::path shipped = tmp.path() / "shipped.nn";
  test::WriteFile(shipped.string(), "shipped\n");
  const fs::path dir = tmp.path() / "lumiro";
  fs::create_directory(dir);
  // Set by chmod and not at creation, because the umask would strip bits such as the write bits
  // from a new directory's mode.
  QCOMPARE(chmod(dir.c_str(), static_cast<mode_t>(mode)), 0);
  const std::vector<fs::path> candidates{shipped};
  std::string error;
  const int result = EnterWorkingDirectory(dir, candidates, &error);
  const fs::path entered = fs::current_path();
  fs::current_path(oldCwd);
  if (refused) {
    QCOMPARE(result, -1);
    QVERIFY2(error.find("writable by others (mode ") != std::string::npos, error.c_str());
    QCOMPARE(entered, oldCwd);
    // A refused directory must not have been touched: the mode is checked before the weights are
    // copied.
    QVERIFY(fs::is_empty(dir));
  } else {
    QCOMPARE(result, 0);
    QCOMPARE(entered, dir);
    QCOMPARE(test::ReadFile((dir / "weights.nn").string()), std::string("shipped\n"));
  }
}

// Refused, the application works in a directory of its own, 0700, made
// anew (in XDG_RUNTIME_DIR when that is private), entered and seeded; a
// missing working directory is made 0700 whatever the umask.
void StartupTest::privateDirectoryAfterARefusal() {
  test::TempDir tmp;
  const fs::path oldCwd = fs::current_path();
  const fs::path shipped = tmp.path() / "shipped.nn";
  test::WriteFile(shipped.string(), "shipped\n");
  const std::vector<fs::path> candidates{shipped};
  const fs::path runtime = tmp.path() / "run";
  fs::create_directory(runtime);
  QCOMPARE(chmod(runtime.c_str(), 0700), 0);
  // The first round offers a private runtime directory, which must become the parent of the new
  // one. The second offers a relative path, which cannot be used; the directory is then made
  // elsewhere, and only its mode, owner and contents are checked.
  for (const bool privateRuntime : {true, false}) {
    EnvScope xdg("XDG_RUNTIME_DIR", privateRuntime ? runtime.c_str() : "relative");
    fs::path made;
    std::string error;
    QCOMPARE(EnterPrivateWorkingDirectory(candidates, made, &error), 0);
    const fs::path entered = fs::current_path();
    fs::current_path(oldCwd);
    QCOMPARE(entered, made);
    if (privateRuntime) QCOMPARE(made.parent_path(), runtime);
    struct stat st {};
    QCOMPARE(::stat(made.c_str(), &st), 0);
    // The mask 07777 drops the file type from st_mode but keeps the setuid, setgid and sticky
    // bits, so none of those may be set either.
    QCOMPARE(st.st_mode & 07777, 0700u);
    QCOMPARE(st.st_uid, ::geteuid());
    QCOMPARE(test::ReadFile((made / "weights.nn").string()), std::string("shipped\n"));
    // Removed by hand, as the second round's directory need not lie under tmp.
    fs::remove_all(made);
  }
  // With a umask of 0 nothing is masked out, so a mode of 0700 can only come from the code that
  // makes the directory. The local variable hides the function of the same name, hence the :: when
  // it is restored.
  const mode_t umask = ::umask(0);
  const fs::path fresh = tmp.path() / "data" / "lumiro";
  // The result is kept and checked only after the umask and the current directory are back, so a
  // failed comparison cannot leave them changed for what runs later.
  const int result = EnterWorkingDirectory(fresh, candidates);
  ::umask(umask);
  fs::current_path(oldCwd);
  QCOMPARE(result, 0);
  struct stat st {};
  QCOMPARE(::stat(fresh.c_str(), &st), 0);
  QCOMPARE(st.st_mode & 07777, 0700u);
}

}  // namespace lumiro

// Supplies main() with the QApplication that the windows need; the .moc include after it brings in
// the meta-object code for a Q_OBJECT class defined in a .cc file.
QTEST_MAIN(lumiro::StartupTest)
#include "app_startup_test.moc"
