// parallel_inflate_test.cc - a zlib stream shared among threads inflates to
// zlib's bytes whatever its writer's settings and chunking; every share
// starts at a real block of the stream, bytes that copy the unknown history
// are mended; a share started inside a stored block (bits that read as a
// valid stream) is caught by the cut's proof; damage ends in failure.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "io/parallel_inflate.h"

namespace lumiro {
namespace {

using Bytes = std::vector<uint8_t>;

// Noise of small steps, so that it compresses to about 60% with short
// matches, some of them across every cut.
Bytes Samples(size_t n) {
  Bytes out(n);
  uint32_t noise = 99;
  for (size_t i = 0; i < n; ++i) {
    noise = noise * 1103515245u + 12345u;
    out[i] = static_cast<uint8_t>(noise >> 27);
  }
  return out;
}

// `raw` deflated: a zlib stream (windowBits 15), or raw deflate blocks
// (-15) ended with the final bit or, with Z_SYNC_FLUSH, flushed so that the
// next block starts on a byte.
Bytes Deflate(const Bytes& raw, int level, int strategy = Z_DEFAULT_STRATEGY, int windowBits = 15,
              int flush = Z_FINISH) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
  Bytes out(deflateBound(&z, static_cast<uLong>(raw.size())) + 64);
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, flush), flush == Z_FINISH ? Z_STREAM_END : Z_OK);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes RawDeflate(const Bytes& raw, int flush) { return Deflate(raw, 6, Z_DEFAULT_STRATEGY, -15, flush); }

// Where zlib itself sees the stream's blocks begin (bits after the zlib
// header, as the inflater counts them from the stream's first byte).
std::vector<uint64_t> BlockStarts(const Bytes& stream, size_t size) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  Bytes out(size + 1);
  z.next_in = const_cast<Bytef*>(stream.data() + 2);
  z.avail_in = static_cast<uInt>(stream.size() - 2);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  std::vector<uint64_t> starts;
  while (inflate(&z, Z_BLOCK) == Z_OK) {
    if ((z.data_type & 128) == 0) continue;
    starts.push_back((z.next_in - stream.data()) * uint64_t{8} - (z.data_type & 7));
    if ((z.data_type & 64) != 0) break;
  }
  inflateEnd(&z);
  return starts;
}

// IDAT chunks in memory (length, type, data, CRC), as a PNG holds them.
struct Chunks {
  Bytes memory;
  std::vector<PngDataChunk> list;
};

Chunks CutIntoChunks(const Bytes& stream, size_t chunk) {
  Chunks c;
  std::vector<size_t> at;
  for (size_t from = 0; from < stream.size(); from += chunk) {
    const size_t n = std::min(chunk, stream.size() - from);
    at.push_back(c.memory.size());
    const uint8_t type[4] = {'I', 'D', 'A', 'T'};
    c.memory.insert(c.memory.end(), {0, 0, 0, 0});
    c.memory.insert(c.memory.end(), type, type + 4);
    c.memory.insert(c.memory.end(), stream.begin() + static_cast<long>(from),
                    stream.begin() + static_cast<long>(from + n));
    const uLong crc = crc32(0, c.memory.data() + at.back() + 4, static_cast<uInt>(n + 4));
    for (int k = 3; k >= 0; --k) c.memory.push_back(static_cast<uint8_t>(crc >> (8 * k)));
  }
  for (size_t k = 0; k < at.size(); ++k) {
    const size_t n = std::min(chunk, stream.size() - k * chunk);
    c.list.push_back({c.memory.data() + at[k] + 4, static_cast<uint32_t>(n)});
  }
  return c;
}

struct Outcome {
  bool started = false, succeeded = false;
  Bytes out;
  std::vector<CParallelInflater::ShareStart> starts;
};

// Inflates as a reader of rows would: everything allowed at once, waiting
// for the end.
Outcome InflateShared(const Chunks& chunks, size_t size, int shares) {
  Outcome o;
  o.out.assign(size, 0xee);
  CParallelInflater inflater(chunks.list, o.out.data(), size, shares);
  inflater.Allow(size);
  o.started = inflater.Start();
  if (!o.started) return o;
  unsigned spins = 0;
  while (!inflater.Now().ended) RowInflater::Relax(spins);
  o.succeeded = inflater.Succeeded();
  EXPECT_EQ(inflater.Now().ready, o.succeeded ? size : 0);
  inflater.Join();
  o.starts = inflater.Starts();
  return o;
}

struct StreamCase {
  const char* name;
  size_t size;
  int level, strategy;
  size_t chunk;
  bool shared = true;  // false: a writer whose matches copy the history on and on
};

class SharedInflating : public testing::TestWithParam<StreamCase> {};

TEST_P(SharedInflating, GivesZlibsBytesFromRealBlocks) {
  const StreamCase& c = GetParam();
  const Bytes raw = Samples(c.size);
  const Bytes stream = Deflate(raw, c.level, c.strategy);
  const Chunks chunks = CutIntoChunks(stream, c.chunk);
  const std::vector<uint64_t> blocks = BlockStarts(stream, raw.size());
  const int most = CParallelInflater::SharesFor(stream.size(), 4);
  ASSERT_GE(most, 2);
  size_t mended = 0;
  for (int shares = 2; shares <= most; ++shares) {
    SCOPED_TRACE(std::to_string(shares) + " shares");
    const Outcome o = InflateShared(chunks, raw.size(), shares);
    ASSERT_TRUE(o.started);
    if (!c.shared) {
      EXPECT_FALSE(o.succeeded);  // given up, so that the caller inflates from the start
      continue;
    }
    ASSERT_TRUE(o.succeeded);
    EXPECT_TRUE(o.out == raw);
    ASSERT_EQ(o.starts.size(), static_cast<size_t>(shares - 1));
    for (const CParallelInflater::ShareStart& s : o.starts) {
      // The first block after where the share looked (these writers make
      // dynamic blocks only): none is passed over.
      const auto first = std::lower_bound(blocks.begin(), blocks.end(), uint64_t{s.from} * 8);
      ASSERT_NE(first, blocks.end());
      EXPECT_EQ(s.bit, *first) << "from byte " << s.from;
      mended += s.mended;
    }
  }
  // Some bytes after the cuts copy the history (by matches, which Huffman
  // codes alone and runs of one byte do not make), and were mended.
  if (c.shared && c.strategy == Z_DEFAULT_STRATEGY) {
    EXPECT_GT(mended, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, SharedInflating,
    testing::Values(StreamCase{"level6_in_8k_chunks", 3 << 20, 6, Z_DEFAULT_STRATEGY, 8192},
                    StreamCase{"level6_in_one_chunk", 3 << 20, 6, Z_DEFAULT_STRATEGY, 64 << 20},
                    StreamCase{"level9", 3 << 20, 9, Z_DEFAULT_STRATEGY, 32768},
                    StreamCase{"level1_given_up", 3 << 20, 1, Z_DEFAULT_STRATEGY, 32768, false},
                    StreamCase{"huffman_only", 3 << 20, 6, Z_HUFFMAN_ONLY, 65536},
                    StreamCase{"run_lengths_in_tiny_chunks", 3 << 20, 6, Z_RLE, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

// Appends `bytes` to `out` as `blocks` stored blocks (no final bit).
void PutStored(Bytes& out, const Bytes& bytes, size_t blocks = 1) {
  for (size_t k = 0; k < blocks; ++k) {
    const size_t from = bytes.size() * k / blocks, n = bytes.size() * (k + 1) / blocks - from;
    out.push_back(0);  // BFINAL 0, BTYPE 00, the rest of the byte padding
    out.insert(out.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                           static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)});
    out.insert(out.end(), bytes.begin() + static_cast<long>(from),
               bytes.begin() + static_cast<long>(from + n));
  }
}

// A stream whose second share begins a byte before a stored block holding
// a deflate stream of its own: from there on, the bits read as a valid
// stream that even ends where the real one does.  Only the cut's proof (the
// first share cannot end cleanly inside a stored block) shows that those
// bits are data, not a block.  With noise stored instead, the second share
// finds the real block after it.
TEST(SharedInflating, AStreamHiddenInStoredDataIsNoCut) {
  const Bytes head = Samples(200000);
  std::string words;
  for (int i = 0; words.size() < 6000; ++i) words += "word" + std::to_string(i % 37) + " ";
  const Bytes hidden(words.begin(), words.end());
  const Bytes tail = Samples(600000);
  for (const bool trap : {true, false}) {
    SCOPED_TRACE(trap ? "a stream in the stored data" : "noise in the stored data");
    // Compressed text, flushed so that it ends on a byte; or noise as long.
    Bytes payload = RawDeflate(hidden, Z_SYNC_FLUSH);
    ASSERT_EQ((payload[0] >> 1) & 3, 2) << "the hidden stream starts with a dynamic block";
    if (!trap) payload = Samples(payload.size());
    const Bytes headBlocks = RawDeflate(head, Z_SYNC_FLUSH);
    const Bytes tailBlocks = RawDeflate(tail, Z_FINISH);
    // [zlib header][head][filler, stored][payload, stored][tail][Adler-32],
    // the payload at byte total / 2 + 1.
    const size_t payloadAt = payload.size() + tailBlocks.size() + 6;
    const size_t total = 2 * (payloadAt - 1);
    ASSERT_GT(payloadAt, 2 + headBlocks.size() + 5 + 5 * 8);
    const size_t fillerBytes = payloadAt - 5 - (2 + headBlocks.size());
    const size_t fillerBlocks = (fillerBytes + 65539) / 65540;
    const Bytes filler = Samples(fillerBytes - 5 * fillerBlocks);
    Bytes stream = {0x78, 0x9c};
    stream.insert(stream.end(), headBlocks.begin(), headBlocks.end());
    PutStored(stream, filler, fillerBlocks);
    PutStored(stream, payload);
    ASSERT_EQ(stream.size(), payloadAt + payload.size());
    stream.insert(stream.end(), tailBlocks.begin(), tailBlocks.end());
    Bytes raw = head;
    for (const Bytes* part : std::initializer_list<const Bytes*>{&filler, &payload, &tail}) raw.insert(raw.end(), part->begin(), part->end());
    const uLong adler = adler32(1, raw.data(), static_cast<uInt>(raw.size()));
    for (int k = 3; k >= 0; --k) stream.push_back(static_cast<uint8_t>(adler >> (8 * k)));
    ASSERT_EQ(stream.size(), total);
    // zlib reads the stream as made.
    Bytes check(raw.size());
    uLongf n = check.size();
    ASSERT_EQ(uncompress(check.data(), &n, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
    ASSERT_TRUE(check == raw);

    const Outcome o = InflateShared(CutIntoChunks(stream, 1 << 30), raw.size(), 2);
    ASSERT_TRUE(o.started);
    if (trap) {
      EXPECT_FALSE(o.succeeded);  // so the caller inflates from the start
    } else {
      EXPECT_TRUE(o.succeeded);
      EXPECT_TRUE(o.out == raw);
      ASSERT_EQ(o.starts.size(), 1u);
      EXPECT_GE(o.starts[0].bit, uint64_t{payloadAt + payload.size()} * 8);
    }
  }
}

// Damage found wherever it lies: the caller then reads from the start.
TEST(SharedInflating, DamageIsAFailure) {
  const Bytes raw = Samples(3 << 20);
  const Bytes good = Deflate(raw, 6);
  struct Damaged {
    const char* name;
    Bytes stream;
    size_t size;
    bool badCrc = false;
  };
  Bytes checksum = good, cut = good, longer = good, late = good, header = good;
  checksum.back() ^= 1;
  cut.resize(cut.size() * 3 / 4);
  longer.push_back(0);
  late[late.size() * 7 / 8] ^= 0x40;
  header[0] = 0x79;  // not deflate
  const Damaged cases[] = {
      {"checksum", checksum, raw.size()},
      {"cut_short", cut, raw.size()},
      {"a_byte_after_the_trailer", longer, raw.size()},
      {"late_bits_flipped", late, raw.size()},
      {"not_deflate", header, raw.size()},
      {"rows_short", good, raw.size() + 1},
      {"rows_long", good, raw.size() - 1},
      {"crc", good, raw.size(), true},
  };
  for (const Damaged& d : cases) {
    for (const size_t chunk : {size_t{8192}, size_t{1} << 30}) {
      SCOPED_TRACE(std::string(d.name) + (chunk == 8192 ? " in chunks" : " in one chunk"));
      Chunks chunks = CutIntoChunks(d.stream, chunk);
      if (d.badCrc) chunks.memory[chunks.memory.size() / 2] ^= 1;
      const Outcome o = InflateShared(chunks, d.size, 3);
      if (o.started) {
        EXPECT_FALSE(o.succeeded);
      }
    }
  }
}

}  // namespace
}  // namespace lumiro
