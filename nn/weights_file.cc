// weights_file.cc - saving and loading the perceptron as text.
//
// Saving formats the whole file in memory and writes it in one go.  Loading
// reads the whole file (a regular file of bounded length, MaxWeightsFileBytes),
// scans the three sizes as scanf's "%d" would, then
// takes the values one white-space-delimited word at a time into scratch
// matrices, which replace the network's only once the last value has been
// read: a refused file changes nothing.
#include "nn/weights_file.h"

#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "nn/neural_net.h"

namespace lumiro {
namespace {

// White space as isspace() in the C locale: ' ' and '\t' to '\r'.
bool IsSpace(char c) {
  const unsigned u = static_cast<unsigned char>(c);
  return u == ' ' || u - '\t' <= '\r' - '\t';
}

double StrtodC(const std::string& word) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  if (cLocale != locale_t{}) return strtod_l(word.c_str(), nullptr, cLocale);
  return std::strtod(word.c_str(), nullptr);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

// Pipes and devices are refused before a byte is read: one that never ends
// would hang the run or exhaust its memory.
namespace {

// Reads the regular file at `path` into `text` up to `limit` bytes; with
// `head` a longer file gives its first `limit` bytes and kOk.
BoundedRead ReadRegularFile(const std::string& path, int64_t limit, bool head, std::string& text,
                            int64_t& size) {
  struct Fd {
    int fd;
    ~Fd() {
      if (fd >= 0) ::close(fd);
    }
  } file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return BoundedRead::kCannotOpen;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || S_ISDIR(st.st_mode)) return BoundedRead::kCannotOpen;
  if (!S_ISREG(st.st_mode)) return BoundedRead::kNotRegular;
  size = st.st_size;
  if (size > limit && !head) return BoundedRead::kTooLarge;
  text.clear();
  text.reserve(static_cast<size_t>(std::min(size, limit)));
  char chunk[1 << 16];
  while (static_cast<int64_t>(text.size()) <= limit) {  // a growing file is cut
    const size_t want = head ? static_cast<size_t>(std::min<int64_t>(
                                   sizeof chunk, limit - static_cast<int64_t>(text.size())))
                             : sizeof chunk;
    if (want == 0) return BoundedRead::kOk;
    const ssize_t got = ::read(file.fd, chunk, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return BoundedRead::kCannotOpen;
    if (got == 0) return BoundedRead::kOk;
    text.append(chunk, static_cast<size_t>(got));
  }
  size = static_cast<int64_t>(text.size());
  return BoundedRead::kTooLarge;
}

}  // namespace

BoundedRead ReadBoundedFile(const std::string& path, int64_t limit, std::string& text,
                            int64_t& size) {
  return ReadRegularFile(path, limit, false, text, size);
}

namespace {

enum class Scan { kOk, kNotNumber, kEnd };

// One integer as scanf's "%d": white space skipped, an optional sign, then
// decimal digits.  Values beyond the int range saturate (they match no size).
Scan ScanInt(const char*& p, const char* end, int64_t& value) {
  while (p < end && IsSpace(*p)) ++p;
  if (p == end) return Scan::kEnd;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (p == end) return Scan::kEnd;
  if (*p < '0' || *p > '9') return Scan::kNotNumber;
  int64_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    if (v < (int64_t{1} << 40)) v = v * 10 + (*p - '0');
  }
  value = negative ? -v : v;
  return Scan::kOk;
}

// The next white-space-delimited word; false at the end of the text.
bool NextWord(const char*& p, const char* end, std::string_view& word) {
  while (p < end && IsSpace(*p)) ++p;
  if (p == end) return false;
  const char* start = p;
  while (p < end && !IsSpace(*p)) ++p;
  word = std::string_view(start, static_cast<size_t>(p - start));
  return true;
}

}  // namespace

void AppendFixed6(std::string& out, double value) {
  // to_chars writes what printf writes in the C locale, "inf" and "nan" included.
  char buf[400];  // the longest value: 309 digits, sign, point, 6 decimals
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  out.append(buf, result.ptr);
}

int64_t MaxWeightsFileBytes(int numInputs, int numHidden, int numOutputs) {
  const int64_t i = std::max(numInputs, 0);
  const int64_t h = std::max(numHidden, 0);
  const int64_t o = std::max(numOutputs, 0);
  const int64_t values = i * h + h + h * o + o;
  return kWeightsFileSlackBytes + kWeightsFileBytesPerValue * values;
}

namespace {

// The writer's own form, an optional minus, 1 to 9 digits, a point and
// exactly 6 decimals, read as the integer of all its digits divided by
// 10^6: both are exact doubles, so the quotient is the correctly rounded
// value of the decimal, the same as strtod's.  False for any other word.
bool ParseFixed6(std::string_view word, double& value) {
  const size_t s = !word.empty() && word[0] == '-' ? 1 : 0;
  const size_t n = word.size();
  if (n < s + 8 || n > s + 16 || word[n - 7] != '.') return false;
  uint64_t whole = 0;
  for (size_t k = s; k < n - 7; ++k) {
    const unsigned d = static_cast<unsigned char>(word[k]) - '0';
    if (d > 9) return false;
    whole = whole * 10 + d;
  }
  uint32_t decimals = 0;
  bool digit = true;
  for (size_t k = n - 6; k < n; ++k) {
    const unsigned d = static_cast<unsigned char>(word[k]) - '0';
    digit = digit && d <= 9;
    decimals = decimals * 10 + d;
  }
  if (!digit) return false;
  const double magnitude = static_cast<double>(whole * 1000000 + decimals) / 1e6;
  value = s == 1 ? -magnitude : magnitude;
  return true;
}

// The next word when it is a weight of one digit before the point, as the
// writer writes almost every one ("-0.755822", "1.295721"), read at once:
// its six decimals as one 8-byte word.  The value ParseFixed6 gives, and
// `p` after the word; false, with `p` unchanged, for any other word (or
// fewer than 8 bytes after its decimals' start, so that the load stays in
// the text).
bool NextShortWeight(const char*& p, const char* end, double& value) {
  if constexpr (std::endian::native != std::endian::little) return false;
  const char* q = p;
  while (q < end && IsSpace(*q)) ++q;
  const size_t s = q < end && *q == '-' ? 1 : 0;
  if (end - q < static_cast<ptrdiff_t>(s + 10)) return false;
  const unsigned whole = static_cast<unsigned char>(q[s]) - '0';
  if (whole > 9 || q[s + 1] != '.' || !IsSpace(q[s + 8])) return false;
  uint64_t word = 0;
  std::memcpy(&word, q + s + 2, 8);  // six decimals, then two bytes after them
  word = (word - 0x3030303030303030u) << 16;  // the decimals in the high six bytes
  // Every decimal a digit: no byte above 9 (adding 0x76 sets no high bit).
  constexpr uint64_t kHigh = 0x8080808080808080u;
  if (((word | (word + 0x7676767676767676u)) & kHigh & ~uint64_t{0xffff}) != 0) return false;
  // Little-endian: the first decimal in byte 2.  Pairs, then fours, then all.
  word = (word * 10 + (word >> 8)) & 0x00ff00ff00ff00ffu;
  word = (word * 100 + (word >> 16)) & 0x0000ffff0000ffffu;
  const uint64_t decimals = (word * 10000 + (word >> 32)) & 0xffffffffu;
  const double magnitude = static_cast<double>(whole * 1000000u + decimals) / 1e6;
  value = s == 1 ? -magnitude : magnitude;
  p = q + s + 8;
  return true;
}

}  // namespace

double ParseNumberPrefix(std::string_view word) {
  if (double value = 0.0; ParseFixed6(word, value)) return value;
  // Other decimals (an optional minus, then a digit or a point, and no
  // "0x"): from_chars takes the same longest decimal prefix as strtod and
  // rounds the same (correctly); anything else, and out-of-range values, go
  // to strtod itself.
  const size_t s = !word.empty() && word[0] == '-' ? 1 : 0;
  if (s < word.size()) {
    const char c = word[s];
    const bool hex = c == '0' && s + 1 < word.size() && (word[s + 1] == 'x' || word[s + 1] == 'X');
    if (((c >= '0' && c <= '9') || c == '.') && !hex) {
      double value = 0.0;
      const auto result = std::from_chars(word.data(), word.data() + word.size(), value,
                                          std::chars_format::general);
      if (result.ec == std::errc()) return value;
    }
  }
  return StrtodC(std::string(word));
}

int CNeuralNet::SaveWeights(const std::string& path) const {
  const size_t numInputs = m_inputUnits.size();
  const size_t numHidden = m_hiddenUnits.size();
  const size_t numOutputs = m_outputUnits.size();
  FilePtr file(std::fopen(path.c_str(), "w"));
  if (!file) return -1;

  std::string text;
  text.reserve(32 + 11 * (numInputs * numHidden + numHidden * numOutputs + numHidden + numOutputs));
  char header[48];
  const int n =
      std::snprintf(header, sizeof header, "%d %d %d\n", m_numInputs, m_numHidden, m_numOutputs);
  text.append(header, static_cast<size_t>(n));
  for (size_t h = 0; h < numHidden; ++h) {
    for (size_t i = 0; i < numInputs; ++i) {
      AppendFixed6(text, m_weightsInputHidden.At(i, h));
      text += ' ';
    }
    AppendFixed6(text, m_hiddenBias[h]);
    text += '\n';
  }
  for (size_t o = 0; o < numOutputs; ++o) {
    for (size_t h = 0; h < numHidden; ++h) {
      AppendFixed6(text, m_weightsHiddenOutput.At(h, o));
      text += ' ';
    }
    AppendFixed6(text, m_outputBias[o]);
    text += '\n';
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  const bool closed = std::fclose(file.release()) == 0;
  return written && closed ? 0 : -1;
}

int CNeuralNet::LoadWeights(const std::string& path) {
  return LoadWeights(path, nullptr);
}

int CNeuralNet::LoadWeights(const std::string& path, std::string* error) {
  return LoadWeights(path, error, nullptr);
}

int CNeuralNet::LoadWeights(const std::string& path, std::string* error, WeightsFault* fault) {
  WeightsFault why = WeightsFault::kBadContents;
  const auto refuse = [error, fault, &why](std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    if (fault != nullptr) *fault = why;
    return -1;
  };
  std::string text;
  int64_t size = 0;
  const int64_t limit = MaxWeightsFileBytes(m_numInputs, m_numHidden, m_numOutputs);
  switch (ReadBoundedFile(path, limit, text, size)) {
    case BoundedRead::kOk:
      break;
    case BoundedRead::kCannotOpen:
      why = WeightsFault::kNoFile;
      return refuse("cannot be opened");
    case BoundedRead::kNotRegular:
      why = WeightsFault::kNoFile;
      return refuse("not a regular file");
    case BoundedRead::kTooLarge:
      return refuse("too large for a weights file of this network (" + std::to_string(size) +
                    " bytes, at most " + std::to_string(limit) + ")");
  }
  const char* p = text.data();
  const char* const end = p + text.size();

  // Header: three sizes.  A size that is not a number counts as 0 and ends
  // the header, like scanf; any difference refuses the file.
  const int expected[3] = {m_numInputs, m_numHidden, m_numOutputs};
  bool sizesMatch = true;
  for (int k = 0; k < 3 && sizesMatch; ++k) {
    int64_t size = 0;
    const Scan scan = ScanInt(p, end, size);
    if (scan == Scan::kEnd) return refuse("file cut short");
    sizesMatch = scan == Scan::kOk && size == expected[k];
  }
  if (!sizesMatch) {
    return refuse("sizes differ from " + std::to_string(m_numInputs) + ", " +
                  std::to_string(m_numHidden) + ", " + std::to_string(m_numOutputs));
  }

  const size_t numInputs = m_inputUnits.size();
  const size_t numHidden = m_hiddenUnits.size();
  const size_t numOutputs = m_outputUnits.size();
  CPaddedMatrix inputHidden(numInputs, numHidden);
  CPaddedMatrix hiddenOutput(numHidden, numOutputs);
  AlignedVector hiddenBias(m_hiddenBias.size(), 0.0);
  AlignedVector outputBias(m_outputBias.size(), 0.0);
  std::string_view word;
  // Ordered by receiving unit: its incoming weights, then its bias.
  for (size_t h = 0; h < numHidden; ++h) {
    for (size_t i = 0; i < numInputs; ++i) {
      double& weight = inputHidden.At(i, h);
      if (NextShortWeight(p, end, weight)) continue;
      if (!NextWord(p, end, word)) return refuse("file cut short");
      weight = ParseNumberPrefix(word);
    }
    if (!NextWord(p, end, word)) return refuse("file cut short");
    hiddenBias[h] = ParseNumberPrefix(word);
  }
  for (size_t o = 0; o < numOutputs; ++o) {
    for (size_t h = 0; h < numHidden; ++h) {
      double& weight = hiddenOutput.At(h, o);
      if (NextShortWeight(p, end, weight)) continue;
      if (!NextWord(p, end, word)) return refuse("file cut short");
      weight = ParseNumberPrefix(word);
    }
    if (!NextWord(p, end, word)) return refuse("file cut short");
    outputBias[o] = ParseNumberPrefix(word);
  }

  m_weightsInputHidden = std::move(inputHidden);
  m_weightsHiddenOutput = std::move(hiddenOutput);
  m_hiddenBias.swap(hiddenBias);
  m_outputBias.swap(outputBias);
  if (error != nullptr) error->clear();
  if (fault != nullptr) *fault = WeightsFault::kNone;
  return 0;
}

bool ReadWeightsSizes(const std::string& path, int sizes[3], std::string& error) {
  // Only the first kilobyte: a file of any size is never read whole here.
  std::string text;
  int64_t size = 0;
  switch (ReadRegularFile(path, 1024, true, text, size)) {
    case BoundedRead::kOk: break;
    case BoundedRead::kCannotOpen: error = "cannot be opened"; return false;
    case BoundedRead::kNotRegular: error = "not a regular file"; return false;
    case BoundedRead::kTooLarge: error = "too large for a weights file"; return false;
  }
  const char* p = text.data();
  const char* const end = p + text.size();
  std::string_view word;
  for (int k = 0; k < 3; ++k) {
    if (!NextWord(p, end, word)) {
      error = "no header of three sizes";
      return false;
    }
    const double v = ParseNumberPrefix(word);
    if (!(v >= 1.0 && v <= 100000.0) || v != static_cast<int>(v)) {
      error = "no header of three sizes";
      return false;
    }
    sizes[k] = static_cast<int>(v);
  }
  return true;
}

}  // namespace lumiro
