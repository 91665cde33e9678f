// bmp_import.cc - BMP import: decode, enlarge with white to multiples
// of 16, a between-class variance threshold from one histogram, and the text
// image file put in place as every file is replaced (io/replace_file.h).
#include "io/bmp_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "io/bmp_file.h"
#include "io/replace_file.h"
#include "io/text_image_file.h"
#include "image/huge_pages.h"

namespace lumiro {
namespace {

constexpr int kPageMultiple = 16;
// Enough for pages up to about 8000 x 8000 pixels to be enlarged in place.
constexpr size_t kInPlaceRoom = size_t{256} << 10;
constexpr const char* kTextImageName = "charx.txt";

// A bitmap file larger than this is refused before it is read: the largest
// page the decoder accepts (kMaxBmpPixels, at worst 4 bytes a pixel with
// the row fill of a 1-pixel-wide page) and a mebibyte for headers, colour
// table and whatever a writer appends.
constexpr off_t kMaxBitmapFileBytes = 4 * kMaxBmpPixels + (off_t{1} << 20);
static_assert(kMaxBmpPixels <= kMaxPagePixels, "an imported page must be readable back");

std::string Describe(const std::string& path, const std::string& problem) {
  return path + ": " + problem;
}

std::string ErrnoText(int err) {
  return std::strerror(err);
}

// Owns a file descriptor.
class CFileDescriptor {
 public:
  explicit CFileDescriptor(int fd) : m_fd(fd) {}
  ~CFileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  CFileDescriptor(const CFileDescriptor&) = delete;
  CFileDescriptor& operator=(const CFileDescriptor&) = delete;
  int get() const { return m_fd; }
  // Closes now and reports close()'s own failure (a delayed write error).
  int Close() {
    const int rc = ::close(m_fd);
    m_fd = -1;
    return rc;
  }

 private:
  int m_fd;
};

// `room`: bytes of capacity beyond the file's, for a page decoded in place.
int ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& error,
                  size_t room = 0) {
  // Without blocking: opening a pipe would wait for a writer.
  CFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    error = Describe(path, "cannot open: " + ErrnoText(errno));
    return -1;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    error = Describe(path, "cannot read: " + ErrnoText(errno));
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = Describe(path, "not a regular file");
    return -1;
  }
  if (st.st_size > kMaxBitmapFileBytes) {
    error = Describe(path, "too large to be a page (" + std::to_string(st.st_size) + " bytes)");
    return -1;
  }
  data.reserve(static_cast<size_t>(st.st_size) + room);
  AdviseHugePages(data.data(), data.capacity());
  data.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::read(fd.get(), data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Describe(path, "cannot read: " + ErrnoText(errno));
      return -1;
    }
    if (n == 0) break;  // the file shrank meanwhile: what was read is the file
    done += static_cast<size_t>(n);
  }
  data.resize(done);
  return 0;
}

int WriteAll(int fd, std::span<const char> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Writes the text image file of `page` to `fd`: the header, then the rows in
// pieces of about kChunkBytes formatted into one buffer that stays in the
// cache, so the 26 MB text of an A4 page is never held in memory at once.
// Returns 0 or an errno value.
constexpr size_t kChunkBytes = size_t{256} << 10;

int WriteTextImage(int fd, const ImportedPage& page) {
  const std::string header = FormatTextImageHeader(page.height, page.width);
  if (WriteAll(fd, header) != 0) return errno != 0 ? errno : EIO;
  const size_t w = static_cast<size_t>(page.width);
  const size_t lineBytes = 3 * w + 1;
  const size_t rowsPerChunk = std::max<size_t>(1, kChunkBytes / lineBytes);
  std::vector<char> buffer(rowsPerChunk * lineBytes);
  const size_t height = static_cast<size_t>(page.height);
  for (size_t first = 0; first < height; first += rowsPerChunk) {
    const size_t count = std::min(rowsPerChunk, height - first);
    const std::span<char> text(buffer.data(), count * lineBytes);
    FormatTextImageRows(std::span<const uint8_t>(page.grey).subspan(first * w, count * w),
                        page.width, page.threshold, text);
    if (WriteAll(fd, text) != 0) return errno != 0 ? errno : EIO;
  }
  return 0;
}

// Writes the text image file over `finalPath`, which ends in "/charx.txt",
// as every file is replaced (io/replace_file.h): a reader sees the old file
// or the new one, never a part.  On failure `finalPath` is untouched.
int ReplaceWithTextImage(const std::string& finalPath, const ImportedPage& page,
                         std::string& error) {
  const int err = ReplaceFile(finalPath, [&page](int fd) {
    errno = WriteTextImage(fd, page);
    return errno == 0 ? 0 : -1;
  });
  if (err == 0) return 0;
  error = Describe(finalPath, "cannot write: " + ErrnoText(err));
  return -1;
}

}  // namespace

int PreparePage(std::span<const uint8_t> bmpFile, ImportedPage& out, std::string& error) {
  GreyPage bitmap;
  if (DecodeBmpPadded(bmpFile, kPageMultiple, bitmap, error) != 0) return -1;
  out.threshold = ComputeThreshold(bitmap.grey, bitmap.height, bitmap.width);
  out.height = bitmap.height;
  out.width = bitmap.width;
  out.grey = std::move(bitmap.grey);
  return 0;
}

int LoadPage(const std::string& bitmapPath, ImportedPage& out, std::string& error,
             ImportTimes* times) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  GreyPage bitmap;
  {
    // Decoded in the file's buffer: room for the page enlarged to multiples
    // of kPageMultiple (up to 15 more columns and rows) beside the headers.
    std::vector<uint8_t> file;
    if (ReadWholeFile(bitmapPath, file, error, kInPlaceRoom) != 0) return -1;
    if (DecodeBmpPaddedInPlace(file, kPageMultiple, bitmap, error) != 0) {
      error = Describe(bitmapPath, error);
      return -1;
    }
  }
  const Clock::time_point decoded = Clock::now();
  out.threshold = ComputeThreshold(bitmap.grey, bitmap.height, bitmap.width);
  out.height = bitmap.height;
  out.width = bitmap.width;
  out.grey = std::move(bitmap.grey);
  if (times != nullptr) {
    times->decode = std::chrono::duration<double>(decoded - start).count();
    times->threshold = std::chrono::duration<double>(Clock::now() - decoded).count();
  }
  return 0;
}

int ImportBmp(const std::string& bitmapPath, const std::string& directory, int* threshold,
                 std::string* error) {
  std::string problem;
  auto fail = [&]() {
    if (error != nullptr) *error = problem;
    return -1;
  };
  if (directory.empty()) {
    problem = "no directory given for the text image file";
    return fail();
  }
  std::vector<uint8_t> file;
  if (ReadWholeFile(bitmapPath, file, problem) != 0) return fail();
  ImportedPage page;
  if (PreparePage(file, page, problem) != 0) {
    problem = Describe(bitmapPath, problem);
    return fail();
  }
  file = {};  // free the bitmap before the text is written
  if (ReplaceWithTextImage(directory + "/" + kTextImageName, page, problem) != 0) return fail();

  if (threshold != nullptr) *threshold = page.threshold;
  return 0;
}

}  // namespace lumiro
