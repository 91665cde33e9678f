// peer_engine.cc - a peer engine as a child process: fork, its standard
// output on a pipe read whole, standard error on /dev/null, then its exit
// status.
#include "tools/dev/peer_engine.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace lumiro::cli {

// Only the exact lower-case names match; these are the strings PeerName gives back.
std::optional<PeerEngine> PeerByName(const std::string& name) {
  if (name == "ocrad") return PeerEngine::kOcrad;
  if (name == "tesseract") return PeerEngine::kTesseract;
  return std::nullopt;
}

// The name doubles as the program's file name when PeerInstalled searches PATH, so it cannot be
// changed for display alone.
const char* PeerName(PeerEngine engine) {
  return engine == PeerEngine::kOcrad ? "ocrad" : "tesseract";
}

const char* PeerPackages(PeerEngine engine) {
  return engine == PeerEngine::kOcrad ? "ocrad" : "tesseract-ocr and tesseract-ocr-eng";
}

bool PeerInstalled(PeerEngine engine) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty entry in PATH means the current directory: "/usr/bin::/bin" is searched as
    // /usr/bin, then ".", then /bin.
    const std::filesystem::path program =
        std::filesystem::path(dir.empty() ? "." : dir) / PeerName(engine);
    if (::access(program.c_str(), X_OK) == 0) return true;
  }
  return false;
}

bool WritePgm(const GreyPage& page, const std::string& path, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // A page 640 wide and 480 high gets the header "P5", "640 480", "255", followed by the raw
  // bytes; grey must hold width times height of them, row by row.
  out << "P5\n" << page.width << ' ' << page.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(page.grey.data()),
            static_cast<std::streamsize>(page.grey.size()));
  // Closing first flushes the buffer, so the one test below catches a failed open, write or flush.
  out.close();
  if (!out) {
    error = path + ": cannot be written";
    return false;
  }
  return true;
}

bool RunPeer(PeerEngine engine, const std::string& pgm, const PeerSettings& settings,
             std::string& text, std::string& error) {
  std::vector<std::string> args;
  if (engine == PeerEngine::kOcrad) {
    args = {"ocrad", "-F", "utf8", pgm};
  } else {
    args = {"tesseract", pgm, "-", "--psm", std::to_string(settings.psm),
            "--dpi", std::to_string(settings.dpi)};
  }
  // The pointers lead into the strings of args, which must not change before execvp; the null
  // entry marks the end of the list.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  // Both ends close on exec, while the copy that dup2 puts on standard output stays open in the
  // peer.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = std::string("cannot start ") + args[0] + ": " + std::strerror(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  // The child never returns from this block. If execvp fails, _exit(127) ends it without flushing
  // the parent's copied stdio buffers, and the parent reports status 127.
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  text.clear();
  char chunk[1 << 14];
  // The loop ends when every write end is closed, hence the parent's own close just before it.
  for (;;) {
    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  // Waiting comes after reading: a peer with more output than the pipe holds would otherwise block
  // for ever.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = args[0] + (WIFEXITED(status)
                           ? " exited with status " + std::to_string(WEXITSTATUS(status))
                           : std::string(" was killed"));
    return false;
  }
  return true;
}

}  // namespace lumiro::cli
