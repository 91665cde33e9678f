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

#include "io/result_file.h"
#include "io/replace_file.h"
#include "output/alto_writer.h"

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
