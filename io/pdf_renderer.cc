// pdf_renderer.cc - starting lumiro-pdf-render, asking it for pages with a
// deadline, and telling how it ended when it did not answer.
#include "io/pdf_renderer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "io/grey_page.h"
#include "io/page_limit.h"
#include "io/pdf_render_protocol.h"

// Runs PDF rendering in a child process and speaks to it over a socket, so that a crash or a
// runaway page costs the caller one page. Open stores the options and keeps the PDF's descriptor,
// Start spawns the renderer with both, and ReceiveDocument reads its first answer, which has to
// come before a page is asked for. Render then sends one index and reads one record at a time.
// Stop closes the socket, reaps the child and words how it ended. It leaves m_pid at -1, which
// makes the next Render start a new renderer from the kept descriptor.
extern char** environ;

namespace lumiro {
namespace {

namespace fs = std::filesystem;

// A steady clock, so that setting the system time neither shortens nor stretches a deadline.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The file this code was loaded from (the program, or the Python module),
// from the process's mappings.
fs::path OwnFile() {
  // The function's own address lies in the mapping of whichever file holds this code, so a Python
  // module finds itself and not the interpreter.
  const auto here = reinterpret_cast<uintptr_t>(&OwnFile);
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, path;
    fields >> range >> perms >> offset >> device >> inode;
    // The rest of the line is taken whole, because a path may contain spaces.
    std::getline(fields >> std::ws, path);
    const size_t dash = range.find('-');
    if (dash == std::string::npos || path.empty() || path[0] != '/') continue;
    const uintptr_t begin = std::stoull(range.substr(0, dash), nullptr, 16);
    const uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
    // The end of a range is exclusive: 7f00a000-7f00c000 holds 7f00bfff but not 7f00c000.
    if (here >= begin && here < end) return path;
  }
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec);
}

// Tries the candidates in order and returns the first regular file that may be executed, or an
// empty string. From a module in /usr/lib, the second candidate is
// /usr/lib/../libexec/lumiro/lumiro-pdf-render, returned as /usr/libexec/lumiro/lumiro-pdf-render.
std::string FindRenderer() {
  const fs::path dir = OwnFile().parent_path();
  std::vector<fs::path> candidates{dir / pdf_render::kProgram,
                                   dir / ".." / "libexec" / "lumiro" / pdf_render::kProgram,
                                   dir / ".." / ".." / "libexec" / "lumiro" / pdf_render::kProgram};
#ifdef LUMIRO_LIBEXEC_DIR
  candidates.push_back(fs::path(LUMIRO_LIBEXEC_DIR) / "lumiro" / pdf_render::kProgram);
#endif
  for (const fs::path& c : candidates) {
    std::error_code ec;
    if (!dir.empty() && fs::is_regular_file(c, ec) && ::access(c.c_str(), X_OK) == 0)
      return c.lexically_normal().string();
  }
  return {};
}

// A descriptor of the same file at 10 or above, so that the renderer's
// descriptors 0 and 3 never clash with it.
int Above(int fd) {
  // Takes ownership of `fd`: it is closed even when the duplication fails and -1 is returned, so
  // callers must use the result alone.
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return high;
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", s);
  return text;
}

}  // namespace

const std::string& PdfRendererPath() {
  // Searched for once, at the first call; an empty result is kept for the life of the process too.
  static const std::string path = FindRenderer();
  return path;
}

CPdfRenderer::~CPdfRenderer() {
  // The child is killed before it is waited for, so destruction does not wait for a page still
  // being rendered.
  if (m_pid > 0) Stop(true, Wait::kDone);
  if (m_pdf >= 0) ::close(m_pdf);
}

DecodeStatus CPdfRenderer::Open(std::span<const uint8_t> bytes, const DecodeOptions& options,
                                int64_t bound, std::string& problem) {
  // An anonymous file in memory passes the renderer's check for a regular file. Its offset stands
  // at the end after the writes, which does no harm: the renderer opens it anew through
  // /proc/self/fd/3.
  const int memory = ::memfd_create("lumiro-pdf", MFD_CLOEXEC);
  if (memory < 0) {
    problem = std::string("cannot hand the PDF to its renderer: ") + std::strerror(errno);
    return DecodeStatus::kCannotRead;
  }
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(memory, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      problem = std::string("cannot hand the PDF to its renderer: ") + std::strerror(errno);
      ::close(memory);
      return DecodeStatus::kCannotRead;
    }
    done += static_cast<size_t>(n);
  }
  return Open(memory, options, bound, problem);
}

// Takes ownership of `document` and keeps it as m_pdf after loading, since Render may have to
// start another renderer on it.
DecodeStatus CPdfRenderer::Open(int document, const DecodeOptions& options, int64_t bound,
                                std::string& problem) {
  m_dpi = options.dpi;
  m_bound = bound;
  m_seconds = std::max(0.0, options.pdfSeconds);
  m_memoryMiB = std::max(0, options.pdfMemoryMiB);
  if (m_pdf >= 0) ::close(m_pdf);
  m_pdf = Above(document);
  if (m_pdf < 0) {
    problem = std::string("cannot hand the PDF to its renderer: ") + std::strerror(errno);
    return DecodeStatus::kCannotRead;
  }
  if (!Start(problem)) return DecodeStatus::kCannotRead;
  pdf_render::DocumentRecord header;
  std::string text;
  if (const Wait got = ReceiveDocument(header, text); got != Wait::kDone) {
    // On a timeout the child is still running and must be killed; otherwise it is left to end, so
    // that its own exit status can tell the reason.
    problem = "the document cannot be read: " + Stop(got == Wait::kTimeout, got);
    return DecodeStatus::kCorrupt;
  }
  const auto status = static_cast<DecodeStatus>(header.status);
  if (status != DecodeStatus::kOk) {
    problem = text.empty() ? "not a readable PDF document" : text;
    Stop(true, Wait::kDone);
    // The status is a number received from another process, so anything but these two failures is
    // reported as kCorrupt.
    return status == DecodeStatus::kCannotRead || status == DecodeStatus::kTooLarge
               ? status : DecodeStatus::kCorrupt;
  }
  if (header.pages <= 0) {
    problem = "PDF document without pages";
    Stop(true, Wait::kDone);
    return DecodeStatus::kCorrupt;
  }
  m_pages = header.pages;
  return DecodeStatus::kOk;
}

bool CPdfRenderer::Start(std::string& problem) {
  const std::string& program = PdfRendererPath();
  if (program.empty()) {
    problem = std::string("the PDF renderer ") + pdf_render::kProgram +
              " is not installed beside lumiro (libexec/lumiro/)";
    return false;
  }
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    problem = std::string("cannot start the PDF renderer: ") + std::strerror(errno);
    return false;
  }
  // The parent's copy of the child's end is closed right after the spawn. While it stayed open,
  // the renderer's death would not show as the end of the stream in Receive.
  const int child = Above(pair[1]);
  m_socket = Above(pair[0]);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The copies made by dup2 do not carry the close-on-exec flag, so 0 and 3 survive the exec while
  // the descriptors they come from are closed.
  posix_spawn_file_actions_adddup2(&files, child, 0);
  posix_spawn_file_actions_adddup2(&files, m_pdf, 3);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  // Every signal at its default and none blocked, whatever the reader set
  // (an ignored SIGXCPU would lift the time bound).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // Named strings, because argv points into them until posix_spawn returns. The memory is widened
  // before the shift: 4096 MiB becomes 4294967296 bytes, which an int could not hold.
  const std::string dpi = std::to_string(m_dpi), bound = std::to_string(m_bound),
                    seconds = Seconds(m_seconds),
                    memory = std::to_string(int64_t{m_memoryMiB} << 20);
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(dpi.c_str()),
                          const_cast<char*>(bound.c_str()), const_cast<char*>(seconds.c_str()),
                          const_cast<char*>(memory.c_str()), nullptr};
  const int spawned = posix_spawn(&m_pid, program.c_str(), &files, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  ::close(child);
  // posix_spawn returns the error number itself, hence strerror(spawned) and not errno.
  if (spawned != 0) {
    m_pid = -1;
    ::close(m_socket);
    m_socket = -1;
    problem = "cannot start the PDF renderer " + program + ": " + std::strerror(spawned);
    return false;
  }
  return true;
}

CPdfRenderer::Wait CPdfRenderer::ReceiveDocument(pdf_render::DocumentRecord& header,
                                                 std::string& text) {
  // The document's loading is bounded as a page's rendering is.
  const double deadline = m_seconds > 0 ? Now() + kPdfClockFactor * m_seconds : 0;
  Wait got = Receive(&header, sizeof header, deadline);
  // The length is checked before it sizes a buffer. A wrong magic or an overlong text counts as a
  // renderer that ended.
  if (got == Wait::kDone &&
      (header.magic != pdf_render::kMagic || header.textBytes > pdf_render::kMostTextBytes))
    got = Wait::kEnded;
  if (got == Wait::kDone) {
    text.resize(header.textBytes);
    got = Receive(text.data(), text.size(), deadline);
  }
  return got;
}

// Reads exactly `bytes` bytes, however the stream splits them. `deadline` is a time on Now's
// clock, shared by successive calls for one answer; 0 waits without limit. Zero bytes give kDone
// at once, as for an empty text.
CPdfRenderer::Wait CPdfRenderer::Receive(void* data, size_t bytes, double deadline) {
  auto* p = static_cast<uint8_t*>(data);
  while (bytes > 0) {
    int wait = -1;
    if (deadline > 0) {
      const double left = deadline - Now();
      if (left <= 0) return Wait::kTimeout;
      // Rounded up: with 0.4 ms left, poll waits 1 ms instead of spinning with a wait of 0.
      wait = static_cast<int>(std::ceil(left * 1000));
    }
    pollfd fd{m_socket, POLLIN, 0};
    const int ready = ::poll(&fd, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Wait::kEnded;
    if (ready == 0) continue;  // the deadline is checked above
    const ssize_t n = ::recv(m_socket, p, bytes, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return Wait::kEnded;
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return Wait::kDone;
}

// Closing the socket first lets a renderer that is not killed see the end of its input and exit,
// so that waitpid returns.
std::string CPdfRenderer::Stop(bool kill, Wait why) {
  if (m_socket >= 0) ::close(m_socket);
  m_socket = -1;
  if (m_pid <= 0) return "the renderer did not start";
  if (kill) ::kill(m_pid, SIGKILL);
  int status = 0;
  pid_t reaped;
  do reaped = ::waitpid(m_pid, &status, 0);
  while (reaped < 0 && errno == EINTR);
  m_pid = -1;
  const std::string memory = std::to_string(m_memoryMiB) + " MiB of memory";
  // Tested before the exit status: the SIGKILL sent above would otherwise read as a crash.
  if (why == Wait::kTimeout)
    return "rendering stopped at its bound of " + Seconds(kPdfClockFactor * m_seconds) + " s";
  if (reaped > 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
    return "rendering stopped at its bound of " + Seconds(m_seconds) + " s of processor time";
  if (reaped > 0 && WIFEXITED(status) && WEXITSTATUS(status) == pdf_render::kExitMemory)
    return "rendering stopped at its bound of " + memory;
  if (reaped > 0 && WIFSIGNALED(status)) {
    return "the renderer crashed (signal " + std::to_string(WTERMSIG(status)) + ", " +
           strsignal(WTERMSIG(status)) + ")";
  }
  return "the renderer ended unexpectedly";
}

// A page lost to a bound or a crash comes back as kOk with `failure` set, so the caller can go on;
// kCorrupt is kept for a problem the renderer itself reports.
DecodeStatus CPdfRenderer::Render(int index, GreyPage& page, std::string& problem) {
  page = GreyPage{};
  if (m_pid <= 0) {
    // Started again after a page that ended the last one.
    std::string why;
    pdf_render::DocumentRecord header;
    std::string text;
    const Wait got = m_pdf >= 0 && Start(why) ? ReceiveDocument(header, text) : Wait::kEnded;
    // The new renderer must find the same number of pages as the first one did, or the page is
    // given up.
    if (got != Wait::kDone || header.status != static_cast<int32_t>(DecodeStatus::kOk) ||
        header.pages != m_pages) {
      page.failure = "cannot be rendered: " + (why.empty() ? Stop(got == Wait::kTimeout, got) : why);
      if (m_pid > 0) Stop(true, Wait::kDone);
      return DecodeStatus::kOk;
    }
  }
  const int32_t asked = index;
  // MSG_NOSIGNAL turns a write to a dead renderer into an error here instead of a SIGPIPE that
  // could end the reader.
  if (::send(m_socket, &asked, sizeof asked, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof asked)) {
    page.failure = "cannot be rendered: " + Stop(true, Wait::kEnded);
    return DecodeStatus::kOk;
  }
  // The clock bound is a multiple of the processor time, and also catches a renderer that waits
  // without using the processor.
  const double deadline = m_seconds > 0 ? Now() + kPdfClockFactor * m_seconds : 0;
  pdf_render::PageRecord record;
  Wait got = Receive(&record, sizeof record, deadline);
  std::string text;
  if (got == Wait::kDone && record.textBytes <= pdf_render::kMostTextBytes) {
    text.resize(record.textBytes);
    got = Receive(text.data(), text.size(), deadline);
  }
  const auto status = static_cast<DecodeStatus>(record.status);
  std::string unused;
  // One nonzero side is enough, so a size such as 100 x 0 goes through the size check below.
  const bool levels = record.width != 0 || record.height != 0;
  if (got == Wait::kDone && status == DecodeStatus::kOk && levels) {
    // The renderer parsed hostile bytes: its sizes are checked again.
    if (record.width < 0 || record.height < 0 ||
        CheckPageSize(record.width, record.height, m_bound, unused) != DecodeStatus::kOk) {
      page.failure = "cannot be rendered: the renderer gave a page of another size";
      Stop(true, Wait::kDone);
      return DecodeStatus::kOk;
    }
    page.width = record.width;
    page.height = record.height;
    page.grey = GreyPageBuffer(static_cast<size_t>(record.width), static_cast<size_t>(record.height));
    got = Receive(page.grey.data(), page.grey.size(), deadline);
  }
  if (got != Wait::kDone || record.textBytes > pdf_render::kMostTextBytes) {
    // Past a bound, or crashed: this page alone is lost.
    page = GreyPage{};
    page.failure = Stop(got == Wait::kTimeout, got);
    // Stop's texts about a bound read as whole sentences; the others need the prefix.
    if (page.failure.rfind("rendering stopped", 0) != 0) page.failure = "cannot be rendered: " + page.failure;
    return DecodeStatus::kOk;
  }
  // The renderer stays alive here: its answer has been read to the end, so the next index can
  // follow.
  if (status != DecodeStatus::kOk) {
    problem = text.empty() ? "cannot be rendered" : text;
    return DecodeStatus::kCorrupt;
  }
  if (!levels) {
    page.failure = text.empty() ? "cannot be rendered" : text;
    return DecodeStatus::kOk;
  }
  // Taken from the record, since with kAutoDpi the resolution can differ from page to page.
  page.dpi = record.dpi;
  return DecodeStatus::kOk;
}

}  // namespace lumiro
