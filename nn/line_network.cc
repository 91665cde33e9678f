// line_network.cc - the line network's file, checked size by size, and its
// forward pass with plain loops (conv, ReLU, max pooling, BiLSTM, linear).
#include "nn/line_network.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <string_view>

#include "nn/dense_kernels.h"
#include "nn/weights_file.h"

namespace lumiro {
namespace {

// Turns the bytes of a network file into layers and weights, then turns a grey line image into
// class scores per frame. Load fetches the bytes and Parse walks the header, carrying along the
// shape that reaches each layer, so that Run can index its arrays without checking the layers
// again. Parse fills the members only once every check has passed and finishes with Transpose,
// whose copies Run needs. Run keeps all its working data in locals: each layer reads x and either
// changes it in place or writes y and swaps the two.
static_assert(std::endian::native == std::endian::little, "the values are read as they lie");

// Splits at every single space and keeps empty words: "a  b" gives "a", "" and "b", and an empty
// line gives one empty word. The result therefore has at least one word, which lets Parse look at
// w[0] without a size check. The words are views into the line, so the bytes under it must outlive
// them.
std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t start = 0;
  while (start <= line.size()) {
    const size_t space = line.find(' ', start);
    const size_t end = space == std::string_view::npos ? line.size() : space;
    words.push_back(line.substr(start, end - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return words;
}

// A whole word of decimal digits within [lo, hi].
bool ParseInt(std::string_view word, int64_t lo, int64_t hi, int64_t& out) {
  // Twelve digits stay far below the int64_t range, so the conversion cannot overflow and the
  // bounds alone decide.
  if (word.empty() || word.size() > 12) return false;
  // from_chars would take a leading minus sign; this loop admits digits only, so a sign, a tab or
  // a carriage return left at a line's end is refused.
  for (const char c : word)
    if (c < '0' || c > '9') return false;
  int64_t v = 0;
  const auto r = std::from_chars(word.data(), word.data() + word.size(), v);
  if (r.ec != std::errc() || r.ptr != word.data() + word.size() || v < lo || v > hi) return false;
  // Written only on success; a refused word leaves the caller's value as it was.
  out = v;
  return true;
}

// A whole word that is a finite decimal number within [lo, hi].
bool ParseReal(std::string_view word, double lo, double hi, double& out) {
  if (word.empty() || word.size() > 32) return false;
  // Keeps out the spellings "inf" and "nan", which from_chars accepts. A plus sign passes here for
  // exponents such as 1e+2, but from_chars still refuses it at the start of a word.
  for (const char c : word)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+'))
      return false;
  double v = 0.0;
  const auto r = std::from_chars(word.data(), word.data() + word.size(), v);
  // The pointer test refuses a number followed by leftovers, as in "1.5-2", where the conversion
  // stops after 1.5.
  if (r.ec != std::errc() || r.ptr != word.data() + word.size() || !std::isfinite(v) || v < lo ||
      v > hi)
    return false;
  out = v;
  return true;
}

// Two hex digits make one byte, so 16 digits give the limit of 8 bytes: "c3a9" becomes the two
// bytes C3 A9. The output is cleared before the digits are read and may hold part of the text
// after a failure.
bool ParseHexText(std::string_view hex, std::string& out) {
  if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 16) return false;
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int byte = 0;
    const auto r = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
    if (r.ec != std::errc() || r.ptr != hex.data() + i + 2) return false;
    out += static_cast<char>(byte);
  }
  return true;
}

// Reads the header's lines one by one.
class CHeaderReader {
 public:
  explicit CHeaderReader(std::string_view header) : m_rest(header) {}
  // Takes one line off the front and splits it. Returns false at the end of the header or for a
  // rest without a newline, leaving words and the line count unchanged.
  bool Next(std::vector<std::string_view>& words) {
    if (m_rest.empty()) return false;
    const size_t end = m_rest.find('\n');
    if (end == std::string_view::npos) return false;
    words = SplitWords(m_rest.substr(0, end));
    m_rest.remove_prefix(end + 1);
    // Counted once the line is taken, so Line() is the number, from 1, of the line read last,
    // which is the one an error message should name.
    ++m_line;
    return true;
  }
  int Line() const { return m_line; }

 private:
  std::string_view m_rest;
  int m_line = 0;
};

// Maps any gate sum into 0 to 1, with 0 giving 0.5. For a very negative x the exponential
// overflows to infinity and the quotient becomes 0, so no clamping is needed.
inline float Sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// to[k] += w * from[k] for k < n: the forward pass's one inner loop, built
// for the x86-64 baseline and for AVX2 (dense_kernels.h's level chooses);
// each value's additions come in the same order either way, without fused
// multiply-add, so both give the same bits.
#define LUMIRO_LINE_KERNELS(Suffix, Attributes)                                   \
  Attributes void AddScaledRow##Suffix(float* to, const float* from, float w,     \
                                       int64_t n) {                              \
    for (int64_t k = 0; k < n; ++k) to[k] += w * from[k];                          \
  }
// The target attribute applies to the one function, so the rest of the program still runs on
// processors without AVX2; the wrapper below picks the build at run time.
LUMIRO_LINE_KERNELS(Baseline, )
LUMIRO_LINE_KERNELS(Avx2, __attribute__((target("avx2"))))
#undef LUMIRO_LINE_KERNELS

void AddScaledRow(float* to, const float* from, float w, int64_t n) {
  if (CurrentKernelLevel() == KernelLevel::kAvx2) return AddScaledRowAvx2(to, from, w, n);
  AddScaledRowBaseline(to, from, w, n);
}

}  // namespace

bool CLineNetwork::Load(const std::string& path, std::string& error) {
  std::string text;
  int64_t size = 0;
  // Four bytes per value on top of the header's limit. This only bounds how much is read into
  // memory; Parse checks the exact length against the header.
  const int64_t limit = kLineNetworkMaxHeaderBytes + kLineNetworkMaxValues * 4;
  switch (ReadBoundedFile(path, limit, text, size)) {
    case BoundedRead::kOk:
      break;
    case BoundedRead::kCannotOpen:
      error = path + ": cannot be opened or read";
      return false;
    case BoundedRead::kNotRegular:
      error = path + ": not a regular file";
      return false;
    case BoundedRead::kTooLarge:
      error = path + ": larger than any line network (" + std::to_string(size) + " bytes)";
      return false;
  }
  // Parse reports into its own string so that the path can be put in front of its reason.
  std::string why;
  if (!Parse(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
             why)) {
    error = path + ": " + why;
    return false;
  }
  return true;
}

bool CLineNetwork::Parse(std::span<const uint8_t> bytes, std::string& error) {
  // The header: up to and including the line "values COUNT".
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The first line starting with "values " ends the header. An info text containing that word does
  // not match, because its line starts with "info".
  const size_t at = all.find("\nvalues ");
  if (at == std::string_view::npos || at > static_cast<size_t>(kLineNetworkMaxHeaderBytes)) {
    error = "no \"values\" line in the first 64 KiB: not a line network";
    return false;
  }
  const size_t headerEnd = all.find('\n', at + 1);
  if (headerEnd == std::string_view::npos) {
    error = "the header's last line is cut short";
    return false;
  }
  // Only the header goes to the reader, its last newline included, since the reader ignores a line
  // without one. The binary values never reach the text parsing.
  CHeaderReader reader(all.substr(0, headerEnd + 1));
  std::vector<std::string_view> w;
  // Always returns false, so a failed check can set the message and leave Parse in one statement.
  const auto fail = [&](const std::string& why) {
    error = "header line " + std::to_string(reader.Line()) + ": " + why;
    return false;
  };
  int64_t n = 0;
  if (!reader.Next(w) || w.size() != 2 || w[0] != "lumiro-line-network") {
    error = "not a line network (no \"lumiro-line-network\" first line)";
    return false;
  }
  // From here on the size of w is tested before w[1] is used; the order inside these conditions
  // matters.
  if (!ParseInt(w[1], 0, 1000000, n) || n != kLineNetworkVersion)
    return fail("version " + std::string(w[1]) + " is not " + std::to_string(kLineNetworkVersion));
  // Reads the next line even when it then fails to match, so each call consumes a line and the
  // calls must follow the order of the keys in the file.
  const auto keyed = [&](std::string_view key, size_t words) {
    return reader.Next(w) && w.size() == words && w[0] == key;
  };
  int height = 0;
  double xHeight = 0, baselineRow = 0, margin = 0;
  if (!keyed("height", 2) || !ParseInt(w[1], 8, 256, n)) return fail("expected \"height 8..256\"");
  height = static_cast<int>(n);
  if (!keyed("x-height", 2) || !ParseReal(w[1], 2.0, height, xHeight))
    return fail("expected \"x-height\" of 2 to the height");
  // The margin of 1e-9 at both ends keeps the row strictly between 0 and the height, as
  // ParseReal's own bounds are inclusive.
  if (!keyed("baseline-row", 2) || !ParseReal(w[1], 1e-9, height - 1e-9, baselineRow))
    return fail("expected \"baseline-row\" within the height");
  if (!keyed("margin", 2) || !ParseReal(w[1], 0.0, 4.0, margin))
    return fail("expected \"margin\" of 0 to 4");
  if (!keyed("classes", 2) || !ParseInt(w[1], 2, 4096, n)) return fail("expected \"classes 2..4096\"");
  std::vector<std::string> classes(static_cast<size_t>(n));
  std::set<std::string> seen;
  for (size_t k = 0; k < classes.size(); ++k) {
    if (!keyed("class", 2)) return fail("expected a \"class\" line");
    if (k == 0) {
      // Class 0 keeps an empty text and stays out of the set of seen texts. A later "blank" fails
      // as hex, having five characters.
      if (w[1] != "blank") return fail("the first class is not \"blank\"");
      continue;
    }
    // insert reports false for a text already present, so two classes cannot stand for the same
    // text.
    if (!ParseHexText(w[1], classes[k]) || !seen.insert(classes[k]).second)
      return fail("a class's text is not 1 to 8 bytes in hex, or repeats another's");
  }
  // Layers: the shape of what flows through them, checked as they come.
  std::vector<LineLayer> layers;
  std::vector<std::pair<std::string, std::string>> info;
  // The running shape: channels and rows describe the image until "columns", features describe a
  // frame after it. values counts the floats claimed so far. The image's width is not known here,
  // so Run has to deal with it.
  int64_t channels = 1, rows = height, features = 0, values = 0, columnsPerFrame = 1;
  bool sequence = false;
  // Stays -1 until a values line has been read; 0 is a count the parser accepts and could not mark
  // that.
  int64_t count = -1;
  while (reader.Next(w)) {
    if (w[0] == "values") {
      if (w.size() != 2 || !ParseInt(w[1], 0, kLineNetworkMaxValues, count))
        return fail("expected \"values COUNT\"");
      break;
    }
    if (w[0] == "info") {
      if (w.size() < 2 || w[1].empty() || w[1].size() > 64 || info.size() >= 256)
        return fail("an \"info\" line needs a key (at most 256 of them)");
      std::string text;
      // Joins the words with single spaces again. As SplitWords keeps empty words, runs of spaces
      // in the text come back exactly.
      for (size_t k = 2; k < w.size(); ++k) text += (k > 2 ? " " : "") + std::string(w[k]);
      if (text.size() > 1024) return fail("an \"info\" text over 1024 bytes");
      info.emplace_back(std::string(w[1]), std::move(text));
      continue;
    }
    if (w[0] != "layer" || w.size() < 2) return fail("expected \"layer\", \"info\" or \"values\"");
    if (!info.empty()) return fail("a layer after the \"info\" lines");
    if (layers.size() >= 64) return fail("more than 64 layers");
    LineLayer layer;
    // A layer's values start where those of the layers before it end. After a first "conv 1 8 3
    // 3", which needs 8 * 1 * 3 * 3 + 8 = 80 values, the next layer's offset is 80.
    layer.offset = static_cast<size_t>(values);
    int64_t p[4] = {0, 0, 0, 0};
    // Reads exactly count numbers into p, each within its own bounds. Unused entries of p stay 0
    // and end up as zeros in the layer's fields.
    const auto numbers = [&](size_t count, const int64_t (&lo)[4], const int64_t (&hi)[4]) {
      if (w.size() != count + 2) return false;
      for (size_t k = 0; k < count; ++k)
        if (!ParseInt(w[k + 2], lo[k], hi[k], p[k])) return false;
      return true;
    };
    const std::string_view kind = w[1];
    int64_t need = 0;
    if (kind == "conv") {
      // Odd kernels have a middle cell, so padding by half the size on each side keeps the rows
      // and columns unchanged; that is why only channels is updated below.
      if (!numbers(4, {1, 1, 1, 1}, {1024, 1024, 15, 15}) || p[2] % 2 == 0 || p[3] % 2 == 0)
        return fail("expected \"layer conv IN OUT KH KW\" (odd kernels up to 15)");
      if (sequence || p[0] != channels) return fail("a conv's input is not the channels before it");
      layer.kind = LineLayerKind::kConv;
      channels = p[1];
      need = p[1] * p[0] * p[2] * p[3] + p[1];
    } else if (kind == "relu") {
      if (w.size() != 2) return fail("expected \"layer relu\"");
      layer.kind = LineLayerKind::kRelu;
    } else if (kind == "maxpool") {
      if (!numbers(2, {1, 1, 0, 0}, {256, 16, 0, 0}))
        return fail("expected \"layer maxpool KH KW\" (KH up to 256, KW up to 16)");
      // Refuses a kernel taller than the rows left, which would leave none. Otherwise the division
      // rounds down: 49 rows pooled by 2 leave 24.
      if (sequence || rows / p[0] < 1) return fail("a pooling over the sequence or every row");
      // Tested before multiplying: widths 16 and 16 reach 256 and pass, and any further pooling
      // wider than 1 is refused.
      if (columnsPerFrame * p[1] > 256) return fail("frames of more than 256 columns");
      layer.kind = LineLayerKind::kMaxPool;
      rows /= p[0];
      columnsPerFrame *= p[1];
    } else if (kind == "columns") {
      if (w.size() != 2 || sequence) return fail("\"layer columns\" once, after the image layers");
      layer.kind = LineLayerKind::kColumns;
      sequence = true;
      // One frame holds a whole image column across all channels, so 64 channels of 6 rows give
      // 384 features.
      features = channels * rows;
      if (features > 65536) return fail("frames of more than 65536 features");
    } else if (kind == "bilstm") {
      if (!numbers(2, {1, 1, 0, 0}, {65536, 2048, 0, 0}))
        return fail("expected \"layer bilstm IN HIDDEN\"");
      if (!sequence || p[0] != features) return fail("a BiLSTM's input is not the features before it");
      layer.kind = LineLayerKind::kBiLstm;
      features = 2 * p[1];
      // Two directions, each with input weights, recurrent weights and biases for four gates. With
      // 4 inputs and 3 hidden units that is 2 * (48 + 36 + 12) = 192 values.
      need = 2 * (4 * p[1] * p[0] + 4 * p[1] * p[1] + 4 * p[1]);
    } else if (kind == "linear") {
      if (!numbers(2, {1, 1, 0, 0}, {65536, 65536, 0, 0}))
        return fail("expected \"layer linear IN OUT\"");
      if (!sequence || p[0] != features) return fail("a linear layer's input is not the features before it");
      layer.kind = LineLayerKind::kLinear;
      features = p[1];
      need = p[1] * p[0] + p[1];
    } else {
      return fail("unknown layer \"" + std::string(kind) + "\"");
    }
    values += need;
    // Checked after every layer, so the sum stays small enough for int64_t however many layers
    // follow.
    if (values > kLineNetworkMaxValues) return fail("more values than any line network holds");
    layer.a = static_cast<int>(p[0]);
    layer.b = static_cast<int>(p[1]);
    layer.c = static_cast<int>(p[2]);
    layer.d = static_cast<int>(p[3]);
    layers.push_back(layer);
  }
  if (count < 0) return fail("expected \"values COUNT\"");
  // Run labels its outputs by class index, so the last width must equal the number of classes. A
  // linear layer is accepted only after "columns", so this also guarantees that Run ends with
  // frames.
  if (layers.empty() || layers.back().kind != LineLayerKind::kLinear ||
      layers.back().b != static_cast<int>(classes.size()))
    return fail("the last layer is not a linear layer with an output for every class");
  if (count != values)
    return fail("\"values " + std::to_string(count) + "\" but the layers hold " +
                std::to_string(values));
  // The newline at headerEnd lies inside the bytes, so this cannot go below zero.
  const size_t body = bytes.size() - (headerEnd + 1);
  if (body != static_cast<size_t>(count) * 4) {
    error = "the header names " + std::to_string(count) + " values (" + std::to_string(count * 4) +
            " bytes) but " + std::to_string(body) + " bytes follow it";
    return false;
  }
  std::vector<float> data(static_cast<size_t>(count));
  // Copied rather than read in place, because the values start wherever the header ends, which
  // need not be a multiple of four bytes.
  if (count > 0) std::memcpy(data.data(), bytes.data() + headerEnd + 1, body);
  // All checks are behind us; up to here only locals were filled, so a refused file leaves the
  // loaded network usable.
  m_height = height;
  m_xHeight = xHeight;
  m_baselineRow = baselineRow;
  m_margin = margin;
  m_classes = std::move(classes);
  m_layers = std::move(layers);
  m_info = std::move(info);
  m_values = std::move(data);
  // Must follow the assignment of the layers and values, which it reads, and it sets each layer's
  // start in the transposed array.
  Transpose();
  return true;
}

void CLineNetwork::Transpose() {
  m_transposed.clear();
  const auto append = [&](const float* w, int64_t rows, int64_t cols) {  // w [rows][cols]
    // Kept as an index, not a pointer, since the resize may move the array. Element [r][c] of the
    // source lands at [c][r], so one input's weights to all outputs lie side by side.
    const size_t at = m_transposed.size();
    m_transposed.resize(at + static_cast<size_t>(rows * cols));
    for (int64_t r = 0; r < rows; ++r)
      for (int64_t c = 0; c < cols; ++c) m_transposed[at + static_cast<size_t>(c * rows + r)] = w[r * cols + c];
  };
  for (LineLayer& l : m_layers) {
    const float* v = m_values.data() + l.offset;
    l.transposed = m_transposed.size();
    if (l.kind == LineLayerKind::kBiLstm) {
      const int64_t in = l.a, h = l.b, g = 4 * h;
      for (int dir = 0; dir < 2; ++dir) {
        // A direction's biases are skipped here and not copied, so the two arrays have different
        // steps: with 4 inputs and 3 hidden units the second direction starts 96 values on in
        // m_values but 84 on in m_transposed. Run uses both steps.
        const float* wih = v + dir * (g * in + g * h + g);
        append(wih, g, in);
        append(wih + g * in, g, h);
      }
    } else if (l.kind == LineLayerKind::kLinear) {
      append(v, l.b, l.a);
    }
  }
}

int CLineNetwork::ColumnsPerFrame() const {
  int columns = 1;
  for (const LineLayer& l : m_layers)
    if (l.kind == LineLayerKind::kMaxPool) columns *= l.b;
  return columns;
}

LineScores CLineNetwork::Run(std::span<const uint8_t> grey, int width) const {
  LineScores out;
  // Frames and outputs stay 0 and the scores empty; callers recognise an unusable image by that.
  if (width <= 0 || grey.size() != static_cast<size_t>(width) * static_cast<size_t>(m_height))
    return out;
  // The image as channels x rows x cols.
  int64_t channels = 1, rows = m_height, cols = width;
  std::vector<float> x(grey.size()), y;
  // Ink becomes 1 and paper 0, so level 51 is fed as 0.8. The zero padding of the convolutions
  // thus looks like blank paper to the first layer.
  for (size_t i = 0; i < grey.size(); ++i) x[i] = (255.0f - static_cast<float>(grey[i])) / 255.0f;
  // The sequence as frames x features.
  int64_t frames = 0, features = 0;
  for (const LineLayer& l : m_layers) {
    const float* v = m_values.data() + l.offset;
    switch (l.kind) {
      case LineLayerKind::kConv: {
        const int64_t in = l.a, outC = l.b, kh = l.c, kw = l.d, ph = kh / 2, pw = kw / 2;
        y.assign(static_cast<size_t>(outC * rows * cols), 0.0f);
        const float* bias = v + outC * in * kh * kw;
        for (int64_t o = 0; o < outC; ++o) {
          float* plane = y.data() + o * rows * cols;
          // Each output plane starts at its bias and every weight then adds a shifted copy of an
          // input plane, a whole row at a time.
          std::fill(plane, plane + rows * cols, bias[o]);
          for (int64_t i = 0; i < in; ++i) {
            const float* src = x.data() + i * rows * cols;
            for (int64_t dy = 0; dy < kh; ++dy) {
              for (int64_t dx = 0; dx < kw; ++dx) {
                const float wgt = v[((o * in + i) * kh + dy) * kw + dx];
                const int64_t oy = dy - ph, ox = dx - pw;
                // The columns whose source cell lies inside the image; skipping the others is what
                // makes the padding zero. With 10 columns and a kernel 3 wide, dx = 0 covers
                // columns 1 to 9 and dx = 2 covers 0 to 8. In an image narrower than the shift c1
                // falls below c0, and AddScaledRow does nothing for a negative count.
                const int64_t c0 = std::max<int64_t>(0, -ox), c1 = std::min<int64_t>(cols, cols - ox);
                for (int64_t r = std::max<int64_t>(0, -oy); r < std::min<int64_t>(rows, rows - oy); ++r) {
                  float* to = plane + r * cols;
                  const float* from = src + (r + oy) * cols + ox;
                  AddScaledRow(to + c0, from + c0, wgt, c1 - c0);
                }
              }
            }
          }
        }
        channels = outC;
        x.swap(y);
        break;
      }
      case LineLayerKind::kRelu:
        // Works in place and regardless of shape, so it serves image and sequence layers alike.
        for (float& f : x) f = std::max(f, 0.0f);
        break;
      case LineLayerKind::kMaxPool: {
        const int64_t kh = l.a, kw = l.b, outRows = rows / kh, outCols = cols / kw;
        // Parse guarantees a row, but the columns depend on this image's width; one narrower than
        // the pooling ends here with no frames.
        if (outCols == 0) return out;
        y.assign(static_cast<size_t>(channels * outRows * outCols), 0.0f);
        for (int64_t ch = 0; ch < channels; ++ch) {
          for (int64_t r = 0; r < outRows; ++r) {
            for (int64_t c = 0; c < outCols; ++c) {
              // Starting below every finite value lets a window of negative numbers keep its true
              // maximum, which a start at 0 would lose.
              float m = -INFINITY;
              for (int64_t dy = 0; dy < kh; ++dy)
                for (int64_t dx = 0; dx < kw; ++dx)
                  m = std::max(m, x[static_cast<size_t>((ch * rows + r * kh + dy) * cols + c * kw + dx)]);
              y[static_cast<size_t>((ch * outRows + r) * outCols + c)] = m;
            }
          }
        }
        rows = outRows;
        cols = outCols;
        x.swap(y);
        break;
      }
      case LineLayerKind::kColumns: {
        frames = cols;
        features = channels * rows;
        y.assign(static_cast<size_t>(frames * features), 0.0f);
        // The planes already lie as channels * rows lines of cols values, so f numbers channel and
        // row together and the step is a plain transposition to one row per frame.
        for (int64_t f = 0; f < features; ++f)
          for (int64_t t = 0; t < frames; ++t)
            y[static_cast<size_t>(t * features + f)] = x[static_cast<size_t>(f * cols + t)];
        x.swap(y);
        break;
      }
      case LineLayerKind::kBiLstm: {
        const int64_t in = l.a, h = l.b, g = 4 * h;
        y.assign(static_cast<size_t>(frames * 2 * h), 0.0f);
        std::vector<float> projected(static_cast<size_t>(frames * g)), gates(static_cast<size_t>(g)),
            state(static_cast<size_t>(h)), hidden(static_cast<size_t>(h));
        for (int dir = 0; dir < 2; ++dir) {
          // The transposed weights (nn/line_network.h: [IN][4 HIDDEN], then
          // [HIDDEN][4 HIDDEN]), so that each input adds a row to the gates.
          const float* wihT = m_transposed.data() + l.transposed + static_cast<size_t>(dir * (g * in + g * h));
          const float* whhT = wihT + g * in;
          const float* bias = v + dir * (g * in + g * h + g) + g * in + g * h;
          // Every frame's input projection at once.
          for (int64_t t = 0; t < frames; ++t) {
            float* to = projected.data() + t * g;
            std::copy(bias, bias + g, to);
            const float* xt = x.data() + t * in;
            for (int64_t j = 0; j < in; ++j) {
              const float xj = xt[j];
              const float* row = wihT + j * g;
              AddScaledRow(to, row, xj, g);
            }
          }
          // Each direction starts from an empty memory; without this the backward pass would begin
          // with the forward pass's final state.
          std::fill(state.begin(), state.end(), 0.0f);
          std::fill(hidden.begin(), hidden.end(), 0.0f);
          for (int64_t s = 0; s < frames; ++s) {
            // The backward pass visits the last frame first, yet t remains the frame's true index,
            // so both directions store their results for the same frame.
            const int64_t t = dir == 0 ? s : frames - 1 - s;
            const float* p = projected.data() + t * g;
            std::copy(p, p + g, gates.begin());
            // All gate sums are completed from the previous step's hidden values before the loop
            // below overwrites them.
            for (int64_t j = 0; j < h; ++j) {
              const float hj = hidden[static_cast<size_t>(j)];
              const float* row = whhT + j * g;
              AddScaledRow(gates.data(), row, hj, g);
            }
            // Forward outputs fill the first h places of the frame and backward outputs the next
            // h.
            float* to = y.data() + t * 2 * h + dir * h;
            for (int64_t j = 0; j < h; ++j) {
              const float i = Sigmoid(gates[static_cast<size_t>(j)]);
              const float f = Sigmoid(gates[static_cast<size_t>(h + j)]);
              const float c = std::tanh(gates[static_cast<size_t>(2 * h + j)]);
              const float o = Sigmoid(gates[static_cast<size_t>(3 * h + j)]);
              float& cell = state[static_cast<size_t>(j)];
              // Keeps a share of the old cell and adds a share of the candidate: cell 2 with f =
              // 0.5, i = 0.25 and c = 0.8 becomes 1.2. The output below uses this new value.
              cell = f * cell + i * c;
              hidden[static_cast<size_t>(j)] = o * std::tanh(cell);
              to[j] = hidden[static_cast<size_t>(j)];
            }
          }
        }
        features = 2 * h;
        x.swap(y);
        break;
      }
      case LineLayerKind::kLinear: {
        const int64_t in = l.a, outF = l.b;
        const float* wT = m_transposed.data() + l.transposed;  // [IN][OUT]
        const float* bias = v + outF * in;
        y.assign(static_cast<size_t>(frames * outF), 0.0f);
        for (int64_t t = 0; t < frames; ++t) {
          float* to = y.data() + t * outF;
          // Every frame is computed on its own, starting from the bias and adding one row of
          // weights per input.
          std::copy(bias, bias + outF, to);
          const float* xt = x.data() + t * in;
          for (int64_t j = 0; j < in; ++j) {
            const float xj = xt[j];
            const float* row = wT + j * outF;
            AddScaledRow(to, row, xj, outF);
          }
        }
        features = outF;
        x.swap(y);
        break;
      }
    }
  }
  out.frames = static_cast<int>(frames);
  out.outputs = static_cast<int>(features);
  // After the last swap x holds the final layer's frames, row by row, as Frame() expects; moving
  // it avoids a copy.
  out.scores = std::move(x);
  return out;
}

}  // namespace lumiro
