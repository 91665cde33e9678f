// Tests of the files that other programs write too: the result file, which
// runs append to under a lock and roll back without cutting another
// writer's lines, and a weights file replaced only by a complete new one.
// The appender's write function is the seam that fails or pauses a write
// at a chosen byte.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <ostream>
#include <csignal>
#include <set>
#include <string>
#include <thread>

#include "io/result_file.h"
#include "nn/neural_net.h"
#include "tests/test_util.h"
#include "io/replace_file.h"
#include "platform/write_window.h"

namespace lumiro {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Appends `line` to `path` as a program that takes no lock does (a shell's >>).
void AppendUnlocked(const std::string& path, const std::string& line) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ::close(fd);
}

// Runs one appender over `text`: Begin, Append, Commit.
bool AppendRun(const ResultTarget& target, const std::string& text, std::string& error,
               CResultAppender::WriteFunction write = {}) {
  CResultAppender out(target, std::move(write));
  return out.Begin(error) && out.Append(text.data(), text.size(), error) && out.Commit(error);
}

// ---------------------------------------------------------------------------
// Two runs appending to one file

// The first run writes one byte, then pauses while the second run commits:
// the second must wait for the lock instead of writing into the middle.
TEST(ResultAppenderTest, ConcurrentRunsAppendWholeTextsOneAfterTheOther) {
  test::TempDir dir;
  const ResultTarget target{dir.File("r.txt")};
  test::WriteFile(target.path, "earlier\n");
  const std::string first = "first run text\nline two\n\n\n";
  const std::string second = "second run\n\n\n";
  std::promise<void> firstStarted;
  bool signalled = false;
  auto slowWrite = [&](int fd, const void* bytes, size_t) -> ssize_t {
    const ssize_t n = ::write(fd, bytes, 1);
    if (!signalled) {
      signalled = true;
      firstStarted.set_value();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return n;
  };
  std::string firstError, secondError;
  bool firstOk = false;
  std::thread writer([&] { firstOk = AppendRun(target, first, firstError, slowWrite); });
  firstStarted.get_future().wait();
  const bool secondOk = AppendRun(target, second, secondError);
  writer.join();
  ASSERT_TRUE(firstOk) << firstError;
  ASSERT_TRUE(secondOk) << secondError;
  EXPECT_EQ(test::ReadFile(target.path), "earlier\n" + first + second);
}

// A run that created the file and fails removes it while another run waits
// for the lock on it: the waiting run's text goes to a new file at the path,
// not into the removed one.
TEST(ResultAppenderTest, RunWaitingOnAFileRemovedMeanwhileWritesTheNewFile) {
  test::TempDir dir;
  const ResultTarget target{dir.File("r.txt")};
  std::promise<void> firstStarted;
  auto failingWrite = [&](int, const void*, size_t) -> ssize_t {
    firstStarted.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    errno = ENOSPC;
    return -1;
  };
  CResultAppender firstRun(target, failingWrite);
  CResultAppender secondRun(target);
  std::string firstError, secondError;
  ASSERT_TRUE(firstRun.Begin(firstError)) << firstError;  // creates the file
  ASSERT_TRUE(secondRun.Begin(secondError)) << secondError;
  ASSERT_TRUE(firstRun.Append("lost\n", 5, firstError));
  ASSERT_TRUE(secondRun.Append("kept\n", 5, secondError));
  bool firstOk = true;
  std::thread writer([&] { firstOk = firstRun.Commit(firstError); });
  firstStarted.get_future().wait();
  const bool secondOk = secondRun.Commit(secondError);
  writer.join();
  EXPECT_FALSE(firstOk);
  ASSERT_TRUE(secondOk) << secondError;
  EXPECT_EQ(test::ReadFile(target.path), "kept\n");
}

// ---------------------------------------------------------------------------
// A write that fails part-way

struct FailureCase {
  const char* name;
  bool fileBefore;       // the result file holds "earlier\n" before the run
  bool otherAppends;     // another program appends lines between the two writes
  const char* expected;  // the file afterwards; nullptr: no file
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class ResultAppenderFailureTest : public ::testing::TestWithParam<FailureCase> {};

// The run's write gives out after 6 bytes of "0123456789\n\n\n" (a full disk):
// the file is cut back only when nobody else wrote to it meanwhile.
TEST_P(ResultAppenderFailureTest, KeepsEveryOtherWritersLines) {
  const FailureCase& c = GetParam();
  test::TempDir dir;
  const ResultTarget target{dir.File("r.txt")};
  if (c.fileBefore) test::WriteFile(target.path, "earlier\n");
  const std::string others = "other 1\nother 2\nother 3\n";
  int calls = 0;
  auto write = [&](int fd, const void* bytes, size_t n) -> ssize_t {
    if (++calls == 1) return ::write(fd, bytes, std::min<size_t>(n, 6));
    if (c.otherAppends) AppendUnlocked(target.path, others);
    errno = ENOSPC;
    return -1;
  };
  std::string error;
  EXPECT_FALSE(AppendRun(target, "0123456789\n\n\n", error, write));
  EXPECT_EQ(error, target.path + ": " + std::strerror(ENOSPC));
  if (c.expected == nullptr) {
    EXPECT_FALSE(fs::exists(target.path));
  } else {
    EXPECT_EQ(test::ReadFile(target.path), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultAppenderFailureTest,
    ::testing::Values(
        FailureCase{"alone", true, false, "earlier\n"},
        FailureCase{"aloneInAFileItCreated", false, false, nullptr},
        FailureCase{"otherAppends", true, true, "earlier\n012345other 1\nother 2\nother 3\n"},
        FailureCase{"otherAppendsToAFileItCreated", false, true,
                    "012345other 1\nother 2\nother 3\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What is not a regular file

// A FIFO (with or without a reader), a device and a directory are refused
// before anything is written, without waiting for a reader.
TEST(ResultAppenderTest, RefusesAnythingButARegularFile) {
  test::TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/null"), dir.path().string()}) {
    std::string error;
    EXPECT_FALSE(AppendRun(ResultTarget{path}, "text\n\n\n", error)) << path;
    EXPECT_EQ(error, path + ": not a regular file");
  }
  // With a reader on the FIFO, still nothing goes into it.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string error;
  EXPECT_FALSE(AppendRun(ResultTarget{fifo}, "text\n\n\n", error));
  EXPECT_EQ(error, fifo + ": not a regular file");
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"fifo"}));
}

// ---------------------------------------------------------------------------
// A weights file replaced by saving under a temporary name

struct SaveCase {
  const char* name;
  std::function<int(const std::string&)> save;
  bool replaced;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveThenRenameTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveThenRenameTest, ReplacesOnlyWhenTheSaveCompletes) {
  const SaveCase& c = GetParam();
  test::TempDir dir;
  const std::string path = dir.File("weights.nn");
  test::WriteFile(path, "old weights\n");
  std::string error;
  const int status = SaveThenRename(path, c.save, &error);
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"weights.nn"}));
  if (c.replaced) {
    EXPECT_EQ(status, 0) << error;
    EXPECT_EQ(test::ReadFile(path), "new weights\n");
  } else {
    EXPECT_EQ(status, -1);
    EXPECT_EQ(error.rfind(path + ": cannot be written", 0), 0u) << error;
    EXPECT_EQ(test::ReadFile(path), "old weights\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveThenRenameTest,
    ::testing::Values(SaveCase{"completes",
                               [](const std::string& p) {
                                 test::WriteFile(p, "new weights\n");
                                 return 0;
                               },
                               true},
                      SaveCase{"failsHalfWay",
                               [](const std::string& p) {
                                 test::WriteFile(p, "new wei");
                                 errno = ENOSPC;
                                 return -1;
                               },
                               false},
                      SaveCase{"removesItsFileAndFails",
                               [](const std::string& p) {
                                 fs::remove(p);
                                 return 0;
                               },
                               false}),
    [](const auto& info) { return std::string(info.param.name); });

// The network's own saving through it reads back, and a directory that
// cannot take the temporary file leaves everything as it was.
TEST(SaveThenRenameTest, SavesANetworkAndRefusesAMissingDirectory) {
  test::TempDir dir;
  CNeuralNet net(3, 2, 2);
  net.RandomizeWeights();
  const std::string path = dir.File("w.nn");
  std::string error;
  const auto save = [&](const std::string& p) { return net.SaveWeights(p); };
  ASSERT_EQ(SaveThenRename(path, save, &error), 0) << error;
  CNeuralNet back(3, 2, 2);
  EXPECT_EQ(back.LoadWeights(path), 0);
  const std::string missing = dir.File("no-such-dir/w.nn");
  EXPECT_EQ(SaveThenRename(missing, save, &error), -1);
  EXPECT_EQ(error, missing + ": cannot be written: " + std::strerror(ENOENT));
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"w.nn"}));
}

// ---------------------------------------------------------------------------
// A file replaced by a new one written beside it

TEST(ReplaceFileTest, ReplacesOnlyWhenTheWriteCompletes) {
  test::TempDir dir;
  const std::string path = dir.File("charx.txt");
  test::WriteFile(path, "old\n");
  const auto writing = [](std::string text, int err) {
    return [text, err](int fd) {
      if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return -1;
      errno = err;
      return err == 0 ? 0 : -1;
    };
  };
  EXPECT_EQ(ReplaceFile(path, writing("half", ENOSPC)), ENOSPC);
  EXPECT_EQ(test::ReadFile(path), "old\n");
  EXPECT_EQ(ReplaceFile(path, writing("new\n", 0)), 0);
  EXPECT_EQ(test::ReadFile(path), "new\n");
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"charx.txt"}));
  // A directory that is not there: its reason, nothing made.
  EXPECT_EQ(ReplaceFile(dir.File("none/charx.txt"), writing("x", 0)), ENOENT);
}

TEST(ReplaceFileTest, ALinkIsReplacedNotFollowed) {
  test::TempDir dir;
  const std::string victim = dir.File("victim");
  test::WriteFile(victim, "keep\n");
  const std::string path = dir.File("weights.nn");
  fs::create_symlink(victim, path);
  ASSERT_EQ(ReplaceFile(path, [](int fd) { return ::write(fd, "w\n", 2) == 2 ? 0 : -1; }), 0);
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(test::ReadFile(path), "w\n");
  EXPECT_EQ(test::ReadFile(victim), "keep\n");
}

// Temporaries of processes that no longer run go with the next
// replacement; this process's own and other files' stay.
TEST(ReplaceFileTest, RemovesTheTemporariesOfProcessesGone) {
  test::TempDir dir;
  const std::string path = dir.File("w.nn");
  // A child that has ended: its PID runs no process.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  int status = 0;
  ::waitpid(gone, &status, 0);
  const std::string stale = "w.nn.tmp." + std::to_string(gone) + ".0";
  const std::string own = "w.nn.tmp." + std::to_string(::getpid()) + ".7";
  for (const std::string& name : {stale, own, std::string("x.nn.tmp.1.0")})
    test::WriteFile(dir.File(name), "left\n");
  ASSERT_EQ(ReplaceFile(path, [](int) { return 0; }), 0);
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"w.nn", own, "x.nn.tmp.1.0"}));
}


// The new file has the mode asked for from its creation, umask or not: a
// private file is never readable by others while its replacement is written.
TEST(ReplaceFileTest, TheNewFileHasItsModeFromTheStart) {
  test::TempDir dir;
  const std::string path = dir.File("private.txt");
  const mode_t umask = ::umask(0);
  ::umask(umask);
  for (const int mode : {0600, 0640, 0666, kNewFileMode}) {
    mode_t seen = 0;
    ASSERT_EQ(ReplaceFile(
                  path,
                  [&seen](int fd) {
                    struct stat st {};
                    if (::fstat(fd, &st) != 0) return -1;
                    seen = st.st_mode & 07777;
                    return ::write(fd, "p\n", 2) == 2 ? 0 : -1;
                  },
                  mode),
              0);
    const mode_t want = mode == kNewFileMode ? 0666 & ~umask : static_cast<mode_t>(mode);
    EXPECT_EQ(seen, want) << std::oct << mode;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, want) << std::oct << mode;
  }
}

// A terminating signal that comes inside a write window ends the process
// once the window closes, by that signal; one that comes outside ends it at
// once.  The child says over a pipe where it is, so nothing here waits on
// time: within the window it must still run after the signal and write
// "closed"; the parent sees the signal as the child's end either way.
TEST(WriteWindowTest, ASignalEndsTheProcessOnlyOnceTheWindowCloses) {
  for (const int sig : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) {
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(sig, SIG_DFL);
      EndSignalsAfterWriting();
      {
        const CWriteWindow window;
        if (::write(toParent[1], "o", 1) != 1) ::_exit(3);  // the window is open
        char c = 0;
        if (::read(toChild[0], &c, 1) != 1) ::_exit(4);  // the signal has been sent
        ::kill(::getpid(), sig);                         // and once more, from inside
        if (::write(toParent[1], "c", 1) != 1) ::_exit(5);  // still running
      }
      ::_exit(0);  // never reached: the window's close ends the process
    }
    char c = 0;
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'o');
    ASSERT_EQ(::kill(child, sig), 0);
    ASSERT_EQ(::write(toChild[1], "s", 1), 1);
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'c') << "signal " << sig << " ended the process inside its window";
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << ", status " << status;
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
  }
}

// A write past the file size limit fails with EFBIG (SIGXFSZ ignored): an
// append is undone, a replacement leaves the old file and no temporary.
TEST(WriteWindowTest, TheFileSizeLimitFailsAWriteInsteadOfEndingTheProcess) {
  test::TempDir dir;
  const std::string result = dir.File("results.txt");
  const std::string replaced = dir.File("out.txt");
  test::WriteFile(result, std::string(1000, 'x'));
  test::WriteFile(replaced, "old\n");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    EndSignalsAfterWriting();
    const rlimit limit{2048, 2048};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
    std::string error;
    const std::string text(4096, 'y');
    if (AppendResultText(text, ResultTarget{result}, error) != -1) ::_exit(11);
    if (error != result + ": File too large") ::_exit(12);
    const int err = ReplaceFile(replaced, [&text](int fd) {
      for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return -1;
        done += static_cast<size_t>(n);
      }
      return 0;
    });
    ::_exit(err == EFBIG ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::ReadFile(result), std::string(1000, 'x'));
  EXPECT_EQ(test::ReadFile(replaced), "old\n");
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"results.txt", "out.txt"}));
}

}  // namespace
}  // namespace lumiro
