// fuzz_parallel_inflate.cc - libFuzzer target: any bytes as a zlib stream
// inflated by several threads at once, against zlib inflating it alone.
//
// The first byte picks the number of shares (2 to 4) and where the rows'
// reader opens the output (all at once, or slice by slice behind what is
// published); the rest is the stream, cut into chunks of 1 to 256 bytes
// when the second byte asks.  Shares of a few hundred bytes let short
// inputs be cut.  Property: a shared inflating that succeeds gives exactly
// zlib's bytes, of exactly the size zlib gives, and zlib read the whole
// stream, checksum included; and it publishes only bytes it keeps.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "io/parallel_inflate.h"

using lumiro::fuzz::Check;

namespace {

constexpr size_t kMostOutput = size_t{4} << 20;

// zlib's reading: the bytes, when the stream is whole and nothing follows.
bool ZlibInflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  out.resize(kMostOutput);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  out.resize(z.total_out);
  inflateEnd(&z);
  return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumiro;
  if (size < 3) return 0;
  const int shares = 2 + data[0] % 3;
  const bool sliceBySlice = (data[0] & 0x80) != 0;
  const size_t chunk = data[1] == 0 ? size : size_t{data[1]};
  const uint8_t* stream = data + 2;
  const size_t length = size - 2;

  std::vector<uint8_t> expected;
  const bool whole = ZlibInflate(stream, length, expected);
  // The size the rows would take: zlib's, or any when zlib refused it.
  const size_t rows = whole ? expected.size() : std::min<size_t>(length * 4, kMostOutput);
  if (rows == 0) return 0;

  // The stream in IDAT chunks, as a PNG holds it.
  std::vector<uint8_t> memory;
  std::vector<size_t> at, lengths;
  for (size_t from = 0; from < length; from += chunk) {
    const size_t n = std::min(chunk, length - from);
    at.push_back(memory.size());
    lengths.push_back(n);
    const uint8_t head[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
    memory.insert(memory.end(), head, head + 8);
    memory.insert(memory.end(), stream + from, stream + from + n);
    const uLong crc = crc32(0, memory.data() + at.back() + 4, static_cast<uInt>(n + 4));
    for (int k = 3; k >= 0; --k) memory.push_back(static_cast<uint8_t>(crc >> (8 * k)));
  }
  std::vector<PngDataChunk> chunks;
  for (size_t k = 0; k < at.size(); ++k)
    chunks.push_back({memory.data() + at[k] + 4, static_cast<uint32_t>(lengths[k])});

  std::vector<uint8_t> out(rows, 0xa5);
  CParallelInflater inflater(chunks, out.data(), rows, shares, 256);
  size_t allowed = sliceBySlice ? std::min<size_t>(rows, 4096) : rows;
  inflater.Allow(allowed);
  if (!inflater.Start()) return 0;
  size_t seen = 0;
  unsigned spins = 0;
  while (true) {
    const InflateProgress now = inflater.Now();
    if (!now.ended) {
      Check(now.ready >= seen && now.ready <= allowed);  // in order, only where opened
      seen = now.ready;
    }
    if (now.ended) break;
    if (sliceBySlice && now.ready + 4096 > allowed && allowed < rows) {
      allowed = std::min(rows, allowed + 4096);
      inflater.Allow(allowed);
    }
    RowInflater::Relax(spins);
  }
  if (inflater.Succeeded()) {
    Check(whole);
    Check(inflater.Now().ready == rows);
    Check(std::memcmp(out.data(), expected.data(), rows) == 0);
  }
  return 0;
}
