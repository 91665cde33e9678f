// page_sink.cc - standard output, a file replaced whole, a file appended
// to, or a file per page.
#include "cli/page_sink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/result_writer.h"
#include "cli/save_then_rename.h"

namespace lumiro::cli {
namespace {

namespace fs = std::filesystem;

// Replaces the file at `path` with `bytes` (a new file renamed over it).  A
// symbolic link is followed, so the file it names is replaced and the link
// kept; an existing file keeps its permissions.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error) {
  std::error_code ec;
  std::string target = path;
  if (fs::is_symlink(fs::symlink_status(path, ec))) target = fs::weakly_canonical(path, ec).string();
  struct stat st {};
  const bool existed = ::stat(target.c_str(), &st) == 0;
  return SaveThenRename(
             target,
             [&](const std::string& temporary) {
               std::FILE* f = std::fopen(temporary.c_str(), "wb");
               if (f == nullptr) return -1;
               const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
               if (existed) ::chmod(temporary.c_str(), st.st_mode & 07777);
               return std::fclose(f) == 0 && ok ? 0 : -1;
             },
             &error) == 0;
}

// Whether a file can be made in the directory `dir`: one is made and
// removed again.  False with `reason` (the system's) otherwise.
bool CanWriteIn(const std::string& dir, std::string& reason) {
  std::string probe = (fs::path(dir.empty() ? "." : dir) / ".lumiro-probe-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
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
    std::string target = file;
    if (fs::is_symlink(fs::symlink_status(file, ec))) target = fs::weakly_canonical(file, ec).string();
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
    std::error_code made;
    fs::create_directories(dir, made);
    if (!fs::is_directory(dir, ec)) {
      error = dir + ": cannot be made a directory: " + (made ? made : ec).message();
      return false;
    }
    if (std::string reason; !CanWriteIn(dir, reason)) {
      error = dir + ": cannot be written in: " + reason;
      return false;
    }
  }
  return true;
}

bool CPageSink::WriteStream(const std::string& bytes, std::string& error) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    error = std::string("standard output: ") + std::strerror(errno);
    return false;
  }
  return true;
}

std::string CPageSink::OutdirPath(const InputPage& page) const {
  std::string stem = page.count > 1 ? page.name.substr(0, page.name.rfind('[')) : page.name;
  stem = fs::path(stem).stem().string();
  if (stem.empty()) stem = "page";
  if (page.count > 1) stem += "-" + std::to_string(page.number);
  return (fs::path(m_settings.outdir) / (stem + "." + FileExtension(m_settings.format))).string();
}

bool CPageSink::Write(const InputPage& page, const PageResult& result, std::string& error) {
  const OutputFormat format = m_settings.format;
  if (!m_settings.outdir.empty()) {
    const std::string path = OutdirPath(page);
    if (m_written.count(path) != 0) {
      error = path + ": written already for an earlier page of this run; give the inputs "
                     "different names";
      return false;
    }
    const std::string document =
        DocumentStart(format, 1) + FormatPage(format, page, result, 1) + DocumentEnd(format);
    if (!ReplaceFile(path, document, error)) return false;
    m_written.insert(path);
    return true;
  }
  const std::string text = FormatPage(format, page, result, m_pages + 1);
  if (m_settings.append) {
    // The desktop application's result file: the page's text in one append.
    if (AppendResultText(text, ResultTarget{m_settings.file}, error) != 0) return false;
  } else if (Gathers()) {
    m_document += text;
  } else if (!WriteStream((m_pages == 0 ? DocumentStart(format, -1) : std::string()) + text, error)) {
    return false;
  }
  ++m_pages;
  ++m_read;
  return true;
}

bool CPageSink::WriteFailed(const InputPage& page, std::string& error) {
  // A text holds no pages to keep a place for (a failed page adds no text,
  // as in the desktop application's result file), and --outdir's files are
  // those of the pages read.
  if (m_settings.format == OutputFormat::kText || !m_settings.outdir.empty()) return true;
  if (!Write(page, PageResult{}, error)) return false;
  --m_read;
  return true;
}

bool CPageSink::Gathers() const {
  return !m_settings.file.empty() || m_settings.format == OutputFormat::kHocr;
}

bool CPageSink::Finish(std::string& error) {
  if (m_pages == 0 || !m_settings.outdir.empty() || m_settings.append) return true;
  // FILE is left as it was when no page was read.
  if (!m_settings.file.empty() && m_read == 0) return true;
  const OutputFormat format = m_settings.format;
  if (!Gathers()) return WriteStream(DocumentEnd(format), error);
  const std::string document = DocumentStart(format, m_pages) + m_document + DocumentEnd(format);
  m_document.clear();
  if (m_settings.file.empty()) return WriteStream(document, error);
  return ReplaceFile(m_settings.file, document, error);
}

}  // namespace lumiro::cli
