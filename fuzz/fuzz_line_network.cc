// fuzz_line_network.cc - libFuzzer target: the line network's loader.
//
// Every input is parsed as a line network file into a network that already
// holds the small fixture network (tests/data/lines/tiny.lnn, the first
// seed), and into a fresh one.  A refused file must say why and leave the
// network as it was, bit for bit; a loaded one must have the sizes its
// layers promise (the last layer an output for every class, the values
// where the layers say) and run its forward pass on a line image of its
// height, giving frames of exactly that many outputs.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "nn/line_network.h"

namespace {

using lumiro::CLineNetwork;
using lumiro::LineLayerKind;
using lumiro::fuzz::Check;

// A network's whole state as bytes, to compare before and after.
std::vector<uint8_t> Snapshot(const CLineNetwork& net) {
  std::vector<uint8_t> out;
  const auto put = [&](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  const int h = net.Height();
  const double d[3] = {net.XHeight(), net.BaselineRow(), net.Margin()};
  put(&h, sizeof h);
  put(d, sizeof d);
  for (const std::string& c : net.Classes()) put(c.data(), c.size() + 1);
  for (const auto& l : net.Layers()) {
    const int v[5] = {static_cast<int>(l.kind), l.a, l.b, l.c, l.d};
    put(v, sizeof v);
  }
  if (net.Loaded()) {  // the values, through the scores of a fixed image
    const std::vector<uint8_t> grey(static_cast<size_t>(h) * 8, 100);
    const auto scores = net.Run(grey, 8);
    put(scores.scores.data(), scores.scores.size() * sizeof(float));
  }
  return out;
}

void CheckLoaded(const CLineNetwork& net) {
  Check(net.Loaded());
  const auto& layers = net.Layers();
  Check(layers.back().kind == LineLayerKind::kLinear);
  Check(layers.back().b == static_cast<int>(net.Classes().size()));
  Check(net.Classes().front().empty());
  const int width = 3 * net.ColumnsPerFrame() - 1;  // two frames, the rest dropped
  const std::vector<uint8_t> grey(static_cast<size_t>(net.Height()) * static_cast<size_t>(width), 37);
  const auto scores = net.Run(grey, width);
  Check(scores.frames == 2);
  Check(scores.outputs == static_cast<int>(net.Classes().size()));
  Check(scores.scores.size() == static_cast<size_t>(scores.frames) * static_cast<size_t>(scores.outputs));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CLineNetwork held;
  static std::vector<uint8_t> first;
  const std::span<const uint8_t> bytes(data, size);
  std::string error;
  if (!held.Loaded()) {  // the first input that loads is kept as the held network
    if (held.Parse(bytes, error)) CheckLoaded(held);
    return 0;
  }
  const std::vector<uint8_t> before = Snapshot(held);
  CLineNetwork fresh;
  const bool loaded = fresh.Parse(bytes, error);
  if (loaded) {
    Check(error.empty());
    CheckLoaded(fresh);
  } else {
    Check(!error.empty());
    Check(!fresh.Loaded());
  }
  CLineNetwork copy = held;
  error.clear();
  if (!copy.Parse(bytes, error)) {
    Check(!error.empty());
    Check(Snapshot(copy) == before);
  }
  return 0;
}
