// source_pages.cc - sources of the Python module to pages ready to be read,
// by the one road from an input to its pages (io/input_pages.h).
#include "python/src/source_pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace lumiro::python {
namespace {

// `message` is "FILE: REASON" from the engine; the reason without the file.
std::string ReasonOf(const std::string& message, const std::string& file) {
  const std::string prefix = file + ": ";
  return message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
}

// Image files alone: a source in no image format is refused as the
// decoders refuse it.  Every page says the resolution its file states.
InputSettings ImagesAt(int dpi, PdfBounds bounds, bool binarise) {
  InputSettings settings;
  settings.binarise = binarise;
  settings.textImages = false;
  settings.notAnImage = false;
  settings.findResolution = true;
  settings.dpi = dpi;
  settings.pdfSeconds = bounds.seconds;
  settings.pdfMemoryMiB = bounds.memoryMiB;
  return settings;
}

// The source, or its failure.
CInputStream Opened(CInputStream&& source, const std::string& name) {
  if (source.Failure() != InputPages::Failure::kNone)
    throw DecodeFailure(name, ReasonOf(source.Message(), name));
  return std::move(source);
}

}  // namespace

CInputStream SourceOfFile(const std::string& path, int dpi, PdfBounds bounds, bool binarise) {
  // Refused as the command refuses them: a name the system would cut at a
  // NUL, anything but a regular file (a FIFO would block, a device never
  // end), a file above the decoders' bound.  The file is opened once,
  // without blocking, checked by its descriptor and read whole from it.
  if (path.find('\0') != std::string::npos) {
    std::string shown = path;
    for (size_t at; (at = shown.find('\0')) != std::string::npos;) shown.replace(at, 1, "\\0");
    throw DecodeFailure(shown, "a file name with a NUL character in it (refused: the system would "
                               "take the name as ending there)");
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw DecodeFailure(path, std::string("cannot open: ") + std::strerror(errno));
  std::vector<uint8_t> bytes;
  std::string problem;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    problem = std::string("cannot read: ") + std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    problem = "is a directory";
  } else if (!S_ISREG(st.st_mode)) {
    problem = "not a regular file";
  } else if (static_cast<uint64_t>(st.st_size) > kMaxInputBytes) {
    problem = "file too large (" + std::to_string(st.st_size) + " bytes)";
  } else {
    try {
      bytes.resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
      problem = "not enough memory to decode it";
    }
    size_t filled = 0;
    while (problem.empty() && filled < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) problem = std::string("cannot read: ") + std::strerror(errno);
      if (n <= 0) break;
      filled += static_cast<size_t>(n);
    }
    bytes.resize(filled);  // a file cut short meanwhile is read shorter
  }
  ::close(fd);
  if (!problem.empty()) throw DecodeFailure(path, problem);
  if (bytes.empty()) throw DecodeFailure(path, "an empty file, no image");
  return Opened(CInputStream::Open(path, std::move(bytes), ImagesAt(dpi, bounds, binarise)), path);
}

CInputStream SourceOfBytes(std::span<const uint8_t> bytes, const std::string& name, int dpi,
                           PdfBounds bounds, bool binarise) {
  if (bytes.empty()) throw DecodeFailure(name, "empty: no image");
  return Opened(CInputStream::Open(name, bytes, ImagesAt(dpi, bounds, binarise)), name);
}

void ForEachPage(CInputStream& source, const std::string& name,
                 const std::function<void(InputPage&&)>& each, bool first) {
  bool decoded = false;
  std::string firstFailure;
  ImportTimes times;
  for (InputPage page; source.Next(page, times); page = InputPage{}) {
    const bool failed = !page.failure.empty();
    if (failed && firstFailure.empty()) firstFailure = page.failure;
    decoded = decoded || !failed;
    each(std::move(page));
    if (first && decoded) return;
  }
  if (decoded || source.Count() == 0) return;
  if (source.Count() == 1) throw DecodeFailure(name, firstFailure);
  throw DecodeFailure(name, "none of its " + std::to_string(source.Count()) +
                                " pages can be decoded (page 1: " + firstFailure + ")");
}

}  // namespace lumiro::python
