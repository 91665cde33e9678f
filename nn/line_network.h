// line_network.h - the line reader's network: convolutions over a line
// image, its columns as a sequence, a bidirectional LSTM and per-frame class
// scores, read from Lumiro's own versioned file.
//
// The file (written by tools/lines/train_lines.py) is a header of text
// lines, then the values:
//   lumiro-line-network 1
//   height H            rows of the line images it reads
//   x-height X          rows the line's x-height is scaled to
//   baseline-row B      the image row the baseline becomes (its upper edge)
//   margin M            x-heights of page kept left and right of the line
//   classes N           then N lines "class blank" (the first, CTC's blank)
//                       or "class HEX" (the class's UTF-8 text in hex)
//   layer ...           the layers in order, each one of
//                         conv IN OUT KH KW   (stride 1, zero padding KH/2, KW/2)
//                         relu
//                         maxpool KH KW       (stride = kernel, the rest dropped;
//                                              KH up to 256, KW up to 16,
//                                              all the KWs' product up to 256)
//                         columns             (each column's channels x rows,
//                                              channel-major: one frame)
//                         bilstm IN HIDDEN    (forward, then backward, outputs
//                                              concatenated: 2 HIDDEN)
//                         linear IN OUT
//   info KEY TEXT       any number: the training's data and settings
//   values COUNT        the last header line
// then COUNT float32 values, little-endian, layer by layer: conv weight
// [OUT][IN][KH][KW] and bias [OUT]; per LSTM direction W_ih [4 HIDDEN][IN],
// W_hh [4 HIDDEN][HIDDEN] and bias [4 HIDDEN] (gates input, forget, cell,
// output); linear weight [OUT][IN] and bias [OUT].  Nothing may follow.
//
// Every size is checked before it is used: the header is at most 64 KiB of
// known keys in this order, every number within its bounds, the layers
// chain (a conv's IN is the channels before it; columns once, after the
// convolutions; the sequence layers' IN the features before them; the last
// layer a linear of N outputs), COUNT is what the layers need and the file
// holds exactly that many values.  A file that fails any check is refused
// with a reason and the network is left as it was.
#ifndef LUMIRO_NN_LINE_NETWORK_H
#define LUMIRO_NN_LINE_NETWORK_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumiro {

inline constexpr int kLineNetworkVersion = 1;
inline constexpr int64_t kLineNetworkMaxHeaderBytes = 64 * 1024;
inline constexpr int64_t kLineNetworkMaxValues = int64_t{1} << 24;  // 64 MiB of floats

enum class LineLayerKind { kConv, kRelu, kMaxPool, kColumns, kBiLstm, kLinear };

struct LineLayer {
  LineLayerKind kind = LineLayerKind::kRelu;
  // conv: in, out, kh, kw; maxpool: kh, kw; bilstm: in, hidden; linear: in, out.
  int a = 0, b = 0, c = 0, d = 0;
  size_t offset = 0;      // where the layer's values start in the network's values
  size_t transposed = 0;  // where its weights start transposed (BiLSTM, linear)
};

// Per-frame outputs of a line: frames x outputs scores (the last layer's
// values, before any softmax), row by row.
struct LineScores {
  int frames = 0, outputs = 0;
  std::vector<float> scores;
  const float* Frame(int t) const { return scores.data() + static_cast<size_t>(t) * outputs; }
};

class CLineNetwork {
 public:
  // Loads the file at `path` (read through ReadBoundedFile): false with a
  // reason naming the file when it cannot be read or fails a check.
  bool Load(const std::string& path, std::string& error);
  // The same from bytes in memory; the reason does not name a file.
  bool Parse(std::span<const uint8_t> bytes, std::string& error);

  bool Loaded() const { return !m_layers.empty(); }
  int Height() const { return m_height; }
  double XHeight() const { return m_xHeight; }
  double BaselineRow() const { return m_baselineRow; }
  double Margin() const { return m_margin; }
  // The classes' texts; the first, CTC's blank, is empty.
  const std::vector<std::string>& Classes() const { return m_classes; }
  const std::vector<LineLayer>& Layers() const { return m_layers; }
  const std::vector<std::pair<std::string, std::string>>& Info() const { return m_info; }
  // Columns of the image per frame (the product of the poolings' widths).
  int ColumnsPerFrame() const;

  // The scores of a line image of Height() rows (0 ink .. 255 paper, fed as
  // (255 - level) / 255), row-major with `width` columns.  An image of
  // another height, or one too narrow to give a frame, gives no frames.
  // Requires Loaded().
  LineScores Run(std::span<const uint8_t> grey, int width) const;

 private:
  int m_height = 0;
  double m_xHeight = 0.0, m_baselineRow = 0.0, m_margin = 0.0;
  std::vector<std::string> m_classes;
  std::vector<LineLayer> m_layers;
  std::vector<std::pair<std::string, std::string>> m_info;
  std::vector<float> m_values;
  // The BiLSTM's and linear layers' weight matrices transposed, so that
  // the forward pass adds rows (which vectorise) instead of summing dot
  // products.
  std::vector<float> m_transposed;
  void Transpose();
};

}  // namespace lumiro

#endif  // LUMIRO_NN_LINE_NETWORK_H
