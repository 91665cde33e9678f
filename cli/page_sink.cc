// page_sink.cc - standard output, a file replaced whole, a file appended
// to, or a file per page.
#include "cli/page_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "io/result_file.h"
#include "io/replace_file.h"
#include "output/alto_writer.h"
#include "platform/write_window.h"

namespace lumiro::cli {
namespace {

namespace fs = std::filesystem;

// The file a symbolic link at `path` names, resolved (it need not exist);
// `path` itself when it is no link.  False with `error` naming `path` when
// the link cannot be resolved (a loop, a directory that cannot be searched).
bool LinkTarget(const std::string& path, std::string& target, std::string& error) {
  std::error_code ec;
  target = path;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return true;
  const fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec || resolved.empty()) {
    error = path + ": a symbolic link that cannot be followed: " +
            (ec ? ec.message() : std::string("it names no file"));
    return false;
  }
  target = resolved.string();
  return true;
}

// Replaces the file at `path` with `bytes` (a new file renamed over it).  A
// symbolic link is followed, so the file it names is replaced and the link
// kept; an existing file keeps its permissions, which the new file has from
// its creation.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error) {
  std::string target;
  if (!LinkTarget(path, target, error)) return false;
  struct stat st {};
  const int mode = ::stat(target.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777)
                                                     : kNewFileMode;
  const int err = lumiro::ReplaceFile(
      target,
      [&bytes](int fd) {
        for (size_t done = 0; done < bytes.size();) {
          const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return -1;
          done += static_cast<size_t>(n);
        }
        return 0;
      },
      mode);
  if (err == 0) return true;
  error = target + ": cannot be written: " + std::strerror(err);
  return false;
}

// Whether a file can be made in the directory `dir`: an unnamed one is made
// (where the file system has none, a named one, removed again before a
// signal may end the process).  False with `reason` (the system's)
// otherwise.
bool CanWriteIn(const std::string& dir, std::string& reason) {
  const std::string where = dir.empty() ? "." : dir;
  int fd = ::open(where.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    reason = std::strerror(errno);
    return false;
  }
  std::string probe = (fs::path(where) / ".lumiro-probe-XXXXXX").string();
  const CWriteWindow window;
  fd = ::mkstemp(probe.data());
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

// Makes the directory `dir` and those above it that are missing, one by
// one, so that a failure names the one that could not be made and the
// system's reason for it.  False with `error` naming `dir` otherwise.
bool MakeDirectories(const std::string& dir, std::string& error) {
  fs::path made;
  for (const fs::path& part : fs::path(dir)) {
    made /= part;
    if (part.empty() || ::mkdir(made.c_str(), 0777) == 0 || errno == EEXIST) continue;
    const int err = errno;
    error = dir + ": cannot be made a directory: ";
    if (made.lexically_normal() != fs::path(dir).lexically_normal())
      error += "cannot make " + made.string() + ": ";
    error += std::strerror(err);
    return false;
  }
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  error = dir + ": cannot be made a directory: " +
          (fs::is_symlink(fs::symlink_status(dir, ec)) ? std::string("a symbolic link to no directory")
           : fs::exists(fs::symlink_status(dir, ec))  ? std::string("not a directory")
                                                      : std::string(std::strerror(ENOENT)));
  return false;
}

}  // namespace

bool CPageSink::Open(std::string& error) {
  std::error_code ec;
  if (!m_settings.file.empty()) {
    const std::string& file = m_settings.file;
    const fs::file_status st = fs::status(file, ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) {
      error = file + ": not a regular file";
      return false;
    }
    // Checked now rather than after the last page: -o FILE is a new file
    // renamed over it, so its directory must take one; -a writes FILE itself.
    std::string target;
    if (!LinkTarget(file, target, error)) return false;
    const std::string dir = fs::path(target).parent_path().string();
    std::string reason;
    if (m_settings.append && fs::exists(st)) {
      if (::access(target.c_str(), W_OK) != 0) {
        error = file + ": cannot be written: " + std::strerror(errno);
        return false;
      }
    } else if (!CanWriteIn(dir, reason)) {
      error = file + ": cannot be written in " + (dir.empty() ? std::string(".") : dir) + ": " +
              reason;
      return false;
    }
  }
  if (!m_settings.outdir.empty()) {
    const std::string& dir = m_settings.outdir;
    if (!MakeDirectories(dir, error)) return false;
    if (std::string reason; !CanWriteIn(dir, reason)) {
      error = dir + ": cannot be written in: " + reason;
      return false;
    }
  }
  return true;
}

bool CPageSink::WriteStream(const std::string& bytes, std::string& error) {
  // The flush hands the page on at once and brings out write errors that buffering would hide
  // until later.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    error = std::string("standard output: ") + std::strerror(errno);
    return false;
  }
  return true;
}

std::string CPageSink::OutdirPath(const InputPage& page, bool perInput) const {
  std::string stem = page.count > 1 ? page.name.substr(0, page.name.rfind('[')) : page.name;
  stem = fs::path(stem).stem().string();
  if (stem.empty()) stem = "page";
  if (page.count > 1 && !perInput) stem += "-" + std::to_string(page.number);
  return (fs::path(m_settings.outdir) / (stem + "." + FileExtension(m_settings.format))).string();
}

bool CPageSink::WriteOutdirFile(const std::string& path, const std::string& document,
                                std::string& error) {
  if (m_written.count(path) != 0) {
    error = path + ": written already for an earlier page of this run; give the inputs "
                   "different names";
    return false;
  }
  if (!ReplaceFile(path, document, error)) return false;
  m_written.insert(path);
  return true;
}

bool CPageSink::AddPdfPage(const InputPage& page, const PageResult& result, int pageNumber,
                           std::string& error) {
  if (!m_pdf) m_pdf = std::make_unique<CPdfDocument>();
  PageInfo info{page.name, page.width, page.height, pageNumber, page.damage, page.dpi};
  if (info.width <= 0 || info.height <= 0) {
    // A page that could not be decoded has no size: its place is a US
    // Letter page.
    info.width = 2550;
    info.height = 3300;
    info.dpi = 300;
  }
  PdfImage image;
  if (page.jpeg) image.jpeg = *page.jpeg;
  image.grey = page.picture;
  image.rgb = page.colour;
  if (!m_pdf->AddPage(result, info, image, error)) {
    error = page.name + ": " + error;
    m_pdf.reset();
    m_pdfBroken = true;
    return false;
  }
  return true;
}

bool CPageSink::Write(const InputPage& page, const PageResult& result, std::string& error) {
  const OutputFormat format = m_settings.format;
  if (!m_settings.outdir.empty()) {
    if (format == OutputFormat::kPdf) {
      // One document an input, written with its last page.
      if (page.number == 1) {
        m_pdf.reset();
        m_pdfBroken = false;
      }
      if (m_pdfBroken) return true;  // the input's document is given up (said already)
      if (!AddPdfPage(page, result, page.number, error)) return false;
      if (page.number < page.count) return true;
      std::string pdf;
      const bool made = m_pdf->Finish(pdf, error);
      m_pdf.reset();
      return made && WriteOutdirFile(OutdirPath(page, true), pdf, error);
    }
    const std::string document = DocumentStart(format, 1, page.name) +
                                 FormatPage(format, page, result, 1) + DocumentEnd(format);
    return WriteOutdirFile(OutdirPath(page, false), document, error);
  }
  if (format == OutputFormat::kPdf) {
    if (m_pdfBroken) return true;  // the document is given up (said already)
    if (!AddPdfPage(page, result, m_pages + 1, error)) return false;
    ++m_pages;
    ++m_read;
    return true;
  }
  const std::string text = FormatPage(format, page, result, m_pages + 1);
  if (m_settings.append) {
    // The desktop application's result file: the page's text in one append.
    if (AppendResultText(text, ResultTarget{m_settings.file}, error) != 0) return false;
  } else if (Gathers()) {
    m_document += text;
    m_names.push_back(page.name);
  } else if (!WriteStream((m_pages == 0 ? DocumentStart(format, -1, {}) : std::string()) + text,
                          error)) {
    return false;
  }
  ++m_pages;
  ++m_read;
  return true;
}

bool CPageSink::WriteFailed(const InputPage& page, std::string& error) {
  // A text holds no pages to keep a place for (a failed page adds no text,
  // as in the desktop application's result file), and --outdir's files are
  // those of the pages read, but for a PDF, which is all an input's pages.
  if (m_settings.format == OutputFormat::kText ||
      (!m_settings.outdir.empty() && m_settings.format != OutputFormat::kPdf))
    return true;
  if (!Write(page, PageResult{}, error)) return false;
  --m_read;
  return true;
}

bool CPageSink::Gathers() const {
  return !m_settings.file.empty() || m_settings.format == OutputFormat::kHocr ||
         m_settings.format == OutputFormat::kAlto;
}

bool CPageSink::Finish(std::string& error) {
  if (m_pages == 0 || !m_settings.outdir.empty() || m_settings.append) return true;
  // FILE is left as it was when no page was read.
  if (!m_settings.file.empty() && m_read == 0) return true;
  const OutputFormat format = m_settings.format;
  std::string document;
  if (format == OutputFormat::kPdf) {
    if (m_pdfBroken || !m_pdf) {
      error = "the PDF is not written: a page could not be added to it";
      return false;
    }
    const bool made = m_pdf->Finish(document, error);
    m_pdf.reset();
    if (!made) return false;
  } else {
    if (!Gathers()) return WriteStream(DocumentEnd(format), error);
    std::vector<PageInfo> infos;
    for (const std::string& name : m_names) infos.emplace_back().name = name;
    document = DocumentStart(format, m_pages, AltoSourceName(infos)) + m_document +
               DocumentEnd(format);
    m_document.clear();
  }
  if (m_settings.file.empty()) return WriteStream(document, error);
  return ReplaceFile(m_settings.file, document, error);
}

}  // namespace lumiro::cli
