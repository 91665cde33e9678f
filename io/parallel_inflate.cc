// parallel_inflate.cc - speculative inflation of one zlib stream on several
// threads with ISA-L: finding a block header, probing which bytes hang on
// the unknown history, the closing stored block that proves each cut, and
// the ordered hand-over.  The algorithm is described in parallel_inflate.h.
#include "io/parallel_inflate.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <system_error>

#include "image/huge_pages.h"

namespace lumiro {
namespace {

constexpr size_t kHistory = size_t{1} << 15;     // deflate's farthest match
constexpr size_t kSlice = size_t{1} << 17;       // output between two publications
constexpr size_t kProbeStep = size_t{1} << 16;   // output between two comparisons
constexpr size_t kProbeMost = size_t{192} << 10;  // a probe without 32 KiB alike by then gives up
constexpr size_t kSearchMost = size_t{64} << 10;  // bytes searched for a block (zlib's are ~16 KiB)
constexpr uint64_t kEnded = uint64_t{1} << 63;
constexpr int kProbed = 1, kInflated = 2;        // Share::state

uint32_t U32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Bits of a byte string, least significant first, as deflate packs them.
class BitReader {
 public:
  BitReader(const uint8_t* data, uint64_t bits, uint64_t at) : m_data(data), m_bits(bits), m_at(at) {}

  // The next n (at most 16) bits; false past the end.
  bool Take(int n, uint32_t& value) {
    if (static_cast<uint64_t>(n) > m_bits - m_at) return false;
    const uint64_t byte = m_at >> 3, bytes = (m_bits + 7) >> 3;
    uint32_t word = 0;
    for (uint64_t k = 0; k < 3 && byte + k < bytes; ++k) word |= uint32_t{m_data[byte + k]} << (8 * k);
    value = (word >> (m_at & 7)) & ((1u << n) - 1);
    m_at += static_cast<uint64_t>(n);
    return true;
  }

 private:
  const uint8_t* m_data;
  uint64_t m_bits, m_at;
};

// A canonical Huffman code from its code lengths, decoded bit by bit (the
// way of zlib's puff: enough for checking headers).
class HuffmanCode {
 public:
  // Left: 0 for a complete code, above 0 incomplete, below 0 oversubscribed.
  int Build(const uint8_t* lengths, int n) {
    m_count.fill(0);
    for (int s = 0; s < n; ++s) ++m_count[lengths[s]];
    int left = 1;
    for (int len = 1; len < 16; ++len) {
      left = 2 * left - m_count[len];
      if (left < 0) return left;
    }
    std::array<uint16_t, 16> offset{};
    for (int len = 1; len < 15; ++len) offset[len + 1] = static_cast<uint16_t>(offset[len] + m_count[len]);
    for (int s = 0; s < n; ++s) {
      if (lengths[s] != 0) m_symbol[offset[lengths[s]]++] = static_cast<uint16_t>(s);
    }
    return left;
  }

  bool Decode(BitReader& bits, int& symbol) const {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      uint32_t bit = 0;
      if (!bits.Take(1, bit)) return false;
      code |= static_cast<int>(bit);
      const int count = m_count[len];
      if (code - first < count) {
        symbol = m_symbol[static_cast<size_t>(index + code - first)];
        return true;
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return false;
  }

 private:
  std::array<uint16_t, 16> m_count{};
  std::array<uint16_t, 320> m_symbol{};
};

// Whether a dynamic Huffman block that is not the last begins at `bit`:
// its header reads without running past `bits`, its codes are complete (a
// distance code may have a single code), and it has an end-of-block code.
// Far stricter than most bits pass; every real block of a zlib writer does.
bool DynamicBlockAt(const uint8_t* data, uint64_t bits, uint64_t bit) {
  // Most bits fail on the first 17 header bits or on the code length
  // code's lengths, checked here from two words without a bit reader.
  if (bits - bit < 128) return false;
  const uint8_t* at = data + (bit >> 3);
  uint64_t low = 0, high = 0;
  std::memcpy(&low, at, 8);
  std::memcpy(&high, at + 8, 8);
  const unsigned skip = static_cast<unsigned>(bit & 7);
  if (skip != 0) low = (low >> skip) | (high << (64 - skip));
  if ((low & 7) != 4 || ((low >> 3) & 31) > 29 || ((low >> 8) & 31) > 29) return false;
  const unsigned codeLengthCount = static_cast<unsigned>((low >> 13) & 15) + 4;
  // The code lengths' own lengths, 3 bits each from bit 17: 57 bits at most.
  const uint64_t packed = (low >> 17) | ((high >> skip) << 47);
  unsigned kraft = 0;
  for (unsigned i = 0; i < codeLengthCount; ++i) {
    const unsigned len = static_cast<unsigned>((packed >> (3 * i)) & 7);
    if (len != 0) kraft += 128u >> len;
  }
  if (kraft != 128) return false;
  BitReader in(data, bits, bit);
  uint32_t head = 0, hlit = 0, hdist = 0, hclen = 0;
  if (!in.Take(3, head) || head != 4) return false;  // BFINAL 0, BTYPE 2
  if (!in.Take(5, hlit) || !in.Take(5, hdist) || !in.Take(4, hclen)) return false;
  hlit += 257;
  hdist += 1;
  hclen += 4;
  if (hlit > 286 || hdist > 30) return false;
  static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::array<uint8_t, 19> codeLengths{};
  for (uint32_t i = 0; i < hclen; ++i) {
    uint32_t v = 0;
    if (!in.Take(3, v)) return false;
    codeLengths[kOrder[i]] = static_cast<uint8_t>(v);
  }
  HuffmanCode code;
  if (code.Build(codeLengths.data(), 19) != 0) return false;
  std::array<uint8_t, 320> lengths{};
  const uint32_t total = hlit + hdist;
  for (uint32_t n = 0; n < total;) {
    int symbol = 0;
    if (!code.Decode(in, symbol)) return false;
    if (symbol < 16) {
      lengths[n++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint32_t repeat = 0;
    uint8_t value = 0;
    if (symbol == 16) {
      if (n == 0 || !in.Take(2, repeat)) return false;
      value = lengths[n - 1];
      repeat += 3;
    } else if (symbol == 17) {
      if (!in.Take(3, repeat)) return false;
      repeat += 3;
    } else {
      if (!in.Take(7, repeat)) return false;
      repeat += 11;
    }
    if (n + repeat > total) return false;
    for (uint32_t k = 0; k < repeat; ++k) lengths[n++] = value;
  }
  if (lengths[256] == 0) return false;
  if (code.Build(lengths.data(), static_cast<int>(hlit)) != 0) return false;
  const uint8_t* distances = lengths.data() + hlit;
  const auto used = std::count_if(distances, distances + hdist, [](uint8_t l) { return l != 0; });
  return used <= 1 || code.Build(distances, static_cast<int>(hdist)) == 0;
}

// The bits from `base` (a byte's first) to base + 63 at which a dynamic
// block that is not the last may begin, as far as its first 13 bits tell:
// BFINAL 0 and BTYPE 2, then HLIT and HDIST of at most 29.  A bit is set
// for each, 64 at once, where a bit at a time would cost most of a search;
// near the stream's end every bit is left to DynamicBlockAt.
uint64_t BlockCandidates(const uint8_t* data, uint64_t bits, uint64_t base) {
  if (bits - base < 128) return ~uint64_t{0};
  uint64_t low = 0, high = 0;
  std::memcpy(&low, data + (base >> 3), 8);
  std::memcpy(&high, data + (base >> 3) + 8, 8);
  // Bit j of From(k) is bit base + j + k.
  const auto from = [&](unsigned k) { return (low >> k) | (high << (64 - k)); };
  const uint64_t header = ~low & ~from(1) & from(2);
  // A five-bit count of 30 or 31 has its four high bits set.
  const uint64_t hlitOver = from(4) & from(5) & from(6) & from(7);
  const uint64_t hdistOver = from(9) & from(10) & from(11) & from(12);
  return header & ~hlitOver & ~hdistOver;
}

// An inflater state set to a raw deflate stream starting at `bit` of
// `stream`, with input up to byte `end`, and the given history.
std::unique_ptr<inflate_state> StateAt(const uint8_t* stream, uint64_t bit, size_t end,
                                       const uint8_t* history) {
  std::unique_ptr<inflate_state> s(new (std::nothrow) inflate_state);
  if (s == nullptr) return s;
  isal_inflate_init(s.get());
  s->crc_flag = ISAL_DEFLATE;
  if (history != nullptr &&
      isal_inflate_set_dict(s.get(), const_cast<uint8_t*>(history), kHistory) != COMP_OK) {
    s.reset();
    return s;
  }
  const size_t byte = static_cast<size_t>(bit >> 3);
  const int skip = static_cast<int>(bit & 7);
  s->read_in = uint64_t{stream[byte]} >> skip;
  s->read_in_length = 8 - skip;
  s->next_in = const_cast<uint8_t*>(stream + byte + 1);
  s->avail_in = static_cast<uint32_t>(end - (byte + 1));
  return s;
}

}  // namespace

bool ZlibHeaderRight(uint8_t cmf, uint8_t flg) {
  return (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0 && (flg & 0x20) == 0;
}

bool TakeZlibTrailer(const inflate_state& s, std::span<const PngDataChunk> later,
                     uint32_t& trailer) {
  if (s.tmp_in_size != 0) return false;
  std::array<uint8_t, 4> bytes{};
  size_t n = 0;
  const auto take = [&](uint8_t byte) {
    if (n < bytes.size()) bytes[n] = byte;
    ++n;
  };
  uint64_t bits = s.read_in >> (s.read_in_length % 8);
  for (int k = 0; k < s.read_in_length / 8; ++k, bits >>= 8) take(static_cast<uint8_t>(bits));
  for (uint32_t k = 0; k < s.avail_in && n <= bytes.size(); ++k) take(s.next_in[k]);
  for (size_t c = 0; c < later.size() && n <= bytes.size(); ++c) {
    for (uint32_t k = 0; k < later[c].length && n <= bytes.size(); ++k) take(later[c].Body()[k]);
  }
  if (n != bytes.size()) return false;
  trailer = U32(bytes.data());
  return true;
}

bool PngDataChunk::CrcRight() const {
  return libdeflate_crc32(0, type, size_t{length} + 4) == U32(type + 4 + length);
}

void RowInflater::Relax(unsigned& spins) {
  if (++spins < 4096) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    return;
  }
  std::this_thread::yield();
}

// A share of a stream inflated from a block found by speculation, and what
// it has made of it (every share after a stream's first, and a stream's
// tail, CStreamTail).
struct SpeculativeShare {
  size_t begin = 0, end = 0;  // its bytes: it looks for its block from begin, the next share's from end
  uint64_t bit = 0;           // where its first block begins
  size_t mendLength = 0;      // its first bytes that hang on the history
  HugePageMemory own;  // its output
  std::unique_ptr<inflate_state> run;
  std::atomic<int> state{0};  // kProbed: bit, mendLength set; kInflated: produced, trailer set
  std::atomic<size_t> ready{0};  // bytes of `own` inflated
  size_t produced = 0;
  uint32_t trailer = 0;  // the last share: the Adler-32 the stream ends with
};

struct CParallelInflater::Share : SpeculativeShare {
  bool crcRight = true;  // the last share: the CRC of the one chunk it checked
};

namespace {

enum class ProbeResult { kBlock, kNoBlock, kHistoryTooLong };

// Inflates `share` from `bit` of `stream` with a history of zeros (kept)
// and of ones (the probe) until 32 KiB in a row come out alike; the bytes
// before them that differ hang on the history.  kNoBlock when the bit is
// no block after all.  The output stays within `most` bytes.
ProbeResult Probe(const uint8_t* stream, size_t most, SpeculativeShare& share, uint64_t bit) {
  static const std::array<uint8_t, kHistory> kZeros{};
  static const auto kOnes = [] {
    std::array<uint8_t, kHistory> ones;
    ones.fill(1);
    return ones;
  }();
  std::unique_ptr<inflate_state> kept = StateAt(stream, bit, share.end, kZeros.data());
  std::unique_ptr<inflate_state> probe = StateAt(stream, bit, share.end, kOnes.data());
  std::unique_ptr<uint8_t[]> probed(new (std::nothrow) uint8_t[kProbeMost]);
  if (kept == nullptr || probe == nullptr || probed == nullptr) return ProbeResult::kHistoryTooLong;
  uint8_t* const own = share.own.get();
  size_t made = 0, compared = 0, differing = 0;  // differing: one past the last byte that differed
  while (true) {
    // Within the share's buffer, which holds no more than the rows.
    const size_t target = std::min({made + kProbeStep, kProbeMost, most});
    kept->next_out = own + made;
    kept->avail_out = static_cast<uint32_t>(target - made);
    if (isal_inflate(kept.get()) != ISAL_DECOMP_OK) return ProbeResult::kNoBlock;
    const size_t madeBefore = made;
    made = kept->total_out;
    probe->next_out = probed.get() + compared;
    probe->avail_out = static_cast<uint32_t>(made - compared);
    if (isal_inflate(probe.get()) != ISAL_DECOMP_OK) return ProbeResult::kNoBlock;
    const size_t probedTo = probe->total_out;
    // The same codes make the same number of bytes.
    if (probedTo != made) return ProbeResult::kNoBlock;
    for (size_t i = compared; i < probedTo; ++i) {
      if (own[i] != probed[i]) differing = i + 1;
    }
    compared = probedTo;
    const bool finished = kept->block_state == ISAL_BLOCK_FINISH;
    if (compared >= differing + kHistory || finished) break;
    if (made == madeBefore) return ProbeResult::kNoBlock;  // the share or the rows end first
    if (made == kProbeMost) return ProbeResult::kHistoryTooLong;
  }
  share.bit = bit;
  share.mendLength = differing;
  share.run = std::move(kept);
  share.ready.store(made, std::memory_order_release);
  return ProbeResult::kBlock;
}

// The first bit of the share's first half where a block begins and the
// probe of its history succeeds; its output, of at most `most` bytes, in a
// buffer of its own.  `failing()` ends the search early.
template <class Failing>
bool FindBlock(const uint8_t* stream, size_t most, SpeculativeShare& share, Failing&& failing) {
  share.own = AllocateHugePages(most);
  if (share.own == nullptr) return false;
  const uint64_t bits = uint64_t{share.end} * 8;
  const uint64_t last =
      (uint64_t{share.begin} + std::min((share.end - share.begin) / 2, kSearchMost)) * 8;
  const uint64_t first = uint64_t{share.begin} * 8;
  for (uint64_t base = first; base < last; base += 64) {
    if (((base - first) & 0xffff) == 0 && failing()) return false;
    for (uint64_t candidates = BlockCandidates(stream, bits, base); candidates != 0;
         candidates &= candidates - 1) {
      const uint64_t bit = base + static_cast<unsigned>(std::countr_zero(candidates));
      if (bit >= last) break;
      if (!DynamicBlockAt(stream, bits, bit)) continue;
      const ProbeResult probed = Probe(stream, most, share, bit);
      if (probed == ProbeResult::kBlock) return true;
      if (probed == ProbeResult::kHistoryTooLong) return false;
    }
  }
  return false;
}

// Inflates the share's first bytes again, those that hung on the history,
// now that the history is known, to `out`.
bool Mend(const uint8_t* stream, const SpeculativeShare& share, const uint8_t* history,
          uint8_t* out) {
  if (share.mendLength == 0) return true;
  std::unique_ptr<inflate_state> s = StateAt(stream, share.bit, share.end, history);
  if (s == nullptr) return false;
  s->next_out = out;
  s->avail_out = static_cast<uint32_t>(share.mendLength);
  while (s->total_out < share.mendLength) {
    const uint32_t before = s->total_out;
    if (isal_inflate(s.get()) != ISAL_DECOMP_OK || s->total_out == before) return false;
  }
  return true;
}

}  // namespace

int CParallelInflater::SharesFor(std::span<const PngDataChunk> data, int threads) {
  if (data.empty() || data[0].length < 3 || ((data[0].Body()[2] >> 1) & 3) != 2) return 1;
  // zlib's fastest levels (FLEVEL 0 in the header) copy the history on and
  // on, so far that a share's attempt is given up: not worth making.
  if ((data[0].Body()[1] >> 6) == 0) return 1;
  size_t compressed = 0;
  for (const PngDataChunk& chunk : data) compressed += chunk.length;
  return SharesFor(compressed, threads);
}

int CParallelInflater::SharesFor(size_t compressed, int threads) {
  const size_t most = compressed / kMinShare;
  return static_cast<int>(std::clamp<size_t>(most, 1, static_cast<size_t>(std::max(threads, 1))));
}

CParallelInflater::CParallelInflater(std::span<const PngDataChunk> data, uint8_t* out, size_t size,
                                     int shares, size_t minShare)
    : m_data(data), m_out(out), m_size(size), m_shares(static_cast<size_t>(std::max(shares, 2))),
      m_minShare(minShare) {
  for (const PngDataChunk& chunk : data) {
    m_chunkAt.push_back(m_streamLength);
    m_streamLength += chunk.length;
  }
  if (data.size() == 1) {
    m_stream = data[0].Body();
  } else {
    m_gathered.reset(new (std::nothrow) uint8_t[std::max<size_t>(m_streamLength, 1)]);
    if (m_gathered != nullptr) AdviseHugePages(m_gathered.get(), m_streamLength);
    m_stream = m_gathered.get();
  }
  for (size_t j = 0; j < m_shares; ++j) {
    auto share = std::make_unique<Share>();
    share->begin = m_streamLength * j / m_shares;
    share->end = m_streamLength * (j + 1) / m_shares;
    m_share.push_back(std::move(share));
  }
}

CParallelInflater::~CParallelInflater() {
  Stop();
  Join();
}

void CParallelInflater::Join() {
  for (std::thread& t : m_threads) {
    if (t.joinable()) t.join();
  }
}

bool CParallelInflater::Start() {
  if (m_stream == nullptr || m_streamLength < m_shares * m_minShare / 2) return false;
  try {
    m_threads.emplace_back([this] { RunFirst(); });
    for (size_t j = 1; j < m_shares; ++j) m_threads.emplace_back([this, j] { RunLater(j); });
  } catch (const std::system_error&) {
    Stop();
    for (std::thread& t : m_threads) t.join();
    m_threads.clear();
    return false;
  }
  return true;
}

InflateProgress CParallelInflater::Now() const {
  const uint64_t seen = m_progress.load(std::memory_order_acquire);
  return {static_cast<size_t>(seen & ~kEnded), (seen & kEnded) != 0};
}

std::vector<CParallelInflater::ShareStart> CParallelInflater::Starts() const {
  std::vector<ShareStart> starts;
  for (size_t j = 1; j < m_shares; ++j) {
    starts.push_back({m_share[j]->begin, m_share[j]->bit, m_share[j]->mendLength});
  }
  return starts;
}

bool CParallelInflater::Wait(const std::atomic<int>& flag, int atLeast) const {
  unsigned spins = 0;
  while (flag.load(std::memory_order_acquire) < atLeast) {
    if (Failing()) return false;
    Relax(spins);
  }
  return true;
}

// Copies (and checks the CRCs of) this thread's part of the chunks into
// the gathered stream; then waits until every part is there.
bool CParallelInflater::Gather(size_t j) {
  if (m_gathered != nullptr) {
    const size_t n = m_data.size();
    for (size_t c = n * j / m_shares; c < n * (j + 1) / m_shares; ++c) {
      const PngDataChunk& chunk = m_data[c];
      if (!chunk.CrcRight()) {
        Fail();
        break;
      }
      if (chunk.length > 0) std::memcpy(m_gathered.get() + m_chunkAt[c], chunk.Body(), chunk.length);
    }
  }
  m_gatheredShares.fetch_add(1, std::memory_order_acq_rel);
  return Wait(m_gatheredShares, static_cast<int>(m_shares));
}

void CParallelInflater::RunFirst() {
  Share& first = *m_share[0];
  size_t at = 0;
  bool ok = Gather(0);
  if (ok) {
    ok = ZlibHeaderRight(m_stream[0], m_stream[1]);
  }
  if (ok) {
    first.run = StateAt(m_stream, 16, first.end, nullptr);
    ok = first.run != nullptr && InflateToEnd(first, 0, *first.run, m_out, m_size, true);
  }
  if (ok) {
    at = first.produced;
    ok = at >= kHistory;
  }
  if (ok) {
    m_firstHistory.reset(new (std::nothrow) uint8_t[kHistory]);
    ok = m_firstHistory != nullptr;
  }
  if (ok) {
    std::memcpy(m_firstHistory.get(), m_out + at - kHistory, kHistory);
    Publish(at);
    for (size_t j = 1; ok && j < m_shares; ++j) ok = HandOver(j, at);
  }
  if (ok) {
    const Share& last = *m_share[m_shares - 1];
    ok = at == m_size && last.trailer == m_adler && last.crcRight;
  }
  if (!ok) Fail();
  m_succeeded = ok && !Failing();
  Publish((m_succeeded ? at : 0) | kEnded);
  if (m_succeeded && m_afterwards) m_afterwards();
}

void CParallelInflater::RunLater(size_t j) {
  Share& share = *m_share[j];
  bool ok = Gather(j) && FindBlock(m_stream, m_size, share, [this] { return Failing(); });
  if (ok) {
    share.state.store(kProbed, std::memory_order_release);
    ok = InflateToEnd(share, j, *share.run, share.own.get(), m_size, false);
  }
  if (ok && j == m_shares - 1 && m_gathered == nullptr) share.crcRight = m_data[0].CrcRight();
  if (!ok) {
    Fail();
    return;
  }
  share.state.store(kInflated, std::memory_order_release);
  if (m_afterwards) m_afterwards();
}

// Inflates the share on from where `s` stands to its end: the first byte
// of the next share's block, closed with an empty final stored block (so
// that the stream ends cleanly with every bit used only if a block of the
// real stream begins there), or, for the last share, the stream's end and
// its Adler-32.  The first share writes into the rows below what Allow()
// opens and publishes them (less the last 32 KiB, the next share's
// history) with their Adler-32 counted; the others write into their own
// buffer and publish their count.
bool CParallelInflater::InflateToEnd(Share& share, size_t j, inflate_state& s, uint8_t* out,
                                     size_t capacity, bool first) {
  const bool lastShare = j == m_shares - 1;
  std::array<uint8_t, 8> closing{};
  size_t closingLength = 0;
  int stage = 0;  // 0: up to share.end; 1: on to the next block; 2: the closing bytes
  const int lastStage = lastShare ? 0 : 2;
  size_t done = s.total_out;
  while (true) {
    if (s.avail_in == 0 && stage < lastStage) {
      if (stage == 0) {
        Share& next = *m_share[j + 1];
        if (!Wait(next.state, kProbed)) return false;
        const size_t byte = static_cast<size_t>(next.bit >> 3);
        const int used = static_cast<int>(next.bit & 7);
        // The block's bits replaced by BFINAL 1, BTYPE 00, then LEN 0, NLEN 0xffff.
        closing[0] = static_cast<uint8_t>((m_stream[byte] & ((1u << used) - 1)) | (1u << used));
        closingLength = used + 3 > 8 ? 2 : 1;
        closing[closingLength + 2] = closing[closingLength + 3] = 0xff;
        closingLength += 4;
        s.next_in = const_cast<uint8_t*>(m_stream + share.end);
        s.avail_in = static_cast<uint32_t>(byte - share.end);
        stage = 1;
      } else {
        s.next_in = closing.data();
        s.avail_in = static_cast<uint32_t>(closingLength);
        stage = 2;
      }
      continue;
    }
    size_t room = capacity - done;
    if (first) {
      unsigned spins = 0;
      size_t allowed = m_allowed.load(std::memory_order_acquire);
      while (allowed <= done && done < capacity) {
        if (Failing()) return false;
        Relax(spins);
        allowed = m_allowed.load(std::memory_order_acquire);
      }
      room = std::min(allowed, capacity) - done;
    }
    if (room == 0) return false;  // more bytes than the rows hold
    const uint32_t inBefore = s.avail_in;
    s.next_out = out + done;
    s.avail_out = static_cast<uint32_t>(std::min(room, kSlice));
    const int rc = isal_inflate(&s);
    const size_t made = s.total_out - done;
    if (made > 0) {
      if (first) {
        m_adler = libdeflate_adler32(m_adler, out + done, made);
        done += made;
        if (done > kHistory) Publish(done - kHistory);
      } else {
        done += made;
        share.ready.store(done, std::memory_order_release);
      }
    }
    if (rc != ISAL_DECOMP_OK || Failing()) return false;
    if (s.block_state == ISAL_BLOCK_FINISH) break;
    if (made == 0 && s.avail_in == inBefore && (s.avail_in != 0 || stage == lastStage)) {
      return false;  // cut short, or stuck
    }
  }
  share.produced = done;
  if (!lastShare) return stage == lastStage && s.avail_in == 0 && s.read_in_length == 0;
  return TakeZlibTrailer(s, {}, share.trailer);
}

// Mends share j, then copies its output after the output handed over so
// far (`at` bytes), as it comes, below what Allow() opens.
bool CParallelInflater::HandOver(size_t j, size_t& at) {
  Share& share = *m_share[j];
  if (!Wait(share.state, kProbed)) return false;
  const uint8_t* history = m_firstHistory.get();
  if (j > 1) {
    const Share& before = *m_share[j - 1];
    if (before.produced < kHistory) return false;
    history = before.own.get() + before.produced - kHistory;
  }
  if (!Mend(m_stream, share, history, share.own.get())) return false;
  const uint8_t* own = share.own.get();
  size_t copied = 0;
  unsigned spins = 0;
  while (true) {
    const bool inflated = share.state.load(std::memory_order_acquire) == kInflated;
    const size_t ready = inflated ? share.produced : share.ready.load(std::memory_order_acquire);
    if (copied == ready) {
      if (inflated) return true;
      if (Failing()) return false;
      Relax(spins);
      continue;
    }
    const size_t n = std::min(kSlice, ready - copied);
    if (n > m_size - at) return false;  // more bytes than the rows hold
    while (m_allowed.load(std::memory_order_acquire) < at + n) {
      if (Failing()) return false;
      Relax(spins);
    }
    m_adler = libdeflate_adler32(m_adler, own + copied, n);
    std::memcpy(m_out + at, own + copied, n);
    copied += n;
    at += n;
    Publish(at);
    spins = 0;
  }
}

CStreamTail::CStreamTail(std::span<const PngDataChunk> data, size_t from, size_t size)
    : m_data(data), m_from(from), m_size(size), m_share(std::make_unique<SpeculativeShare>()) {}

CStreamTail::~CStreamTail() = default;

uint64_t CStreamTail::Bit() const { return uint64_t{m_from} * 8 + m_share->bit; }

std::span<const uint8_t> CStreamTail::Output() const {
  return {m_share->own.get(), m_share->produced};
}

uint32_t CStreamTail::Trailer() const { return m_share->trailer; }

bool CStreamTail::Run(const std::function<void()>& between) {
  const auto fail = [this] {
    m_state.store(kFailed, std::memory_order_release);
    return false;
  };
  // Gathered from the chunk where `from` falls.
  size_t length = 0, at = 0;
  for (const PngDataChunk& chunk : m_data) length += chunk.length;
  if (m_from >= length) return fail();
  m_bytes = AllocateHugePages(length - m_from);
  if (m_bytes == nullptr) return fail();
  for (const PngDataChunk& chunk : m_data) {
    const size_t end = at + chunk.length;
    if (end > m_from) {
      const size_t skip = at < m_from ? m_from - at : 0;
      std::memcpy(m_bytes.get() + (at + skip - m_from), chunk.Body() + skip, chunk.length - skip);
    }
    at = end;
  }
  SpeculativeShare& share = *m_share;
  share.begin = 0;
  share.end = length - m_from;
  const auto stopped = [this] { return m_stop.load(std::memory_order_relaxed); };
  if (!FindBlock(m_bytes.get(), m_size, share, stopped)) return fail();
  m_state.store(kFound, std::memory_order_release);
  inflate_state& s = *share.run;
  size_t done = share.ready.load(std::memory_order_relaxed);
  while (s.block_state != ISAL_BLOCK_FINISH) {
    if (stopped() || done == m_size) return fail();  // stopped, or more bytes than the rows hold
    s.next_out = share.own.get() + done;
    s.avail_out = static_cast<uint32_t>(std::min(m_size - done, kSlice));
    const uint32_t inBefore = s.avail_in;
    if (isal_inflate(&s) != ISAL_DECOMP_OK) return fail();
    const size_t made = s.total_out - done;
    done = s.total_out;
    if (made == 0 && s.avail_in == inBefore) return fail();  // cut short
    if (between) between();
  }
  share.produced = done;
  if (!TakeZlibTrailer(s, {}, share.trailer)) return fail();
  m_state.store(kInflated, std::memory_order_release);
  return true;
}

size_t CStreamTail::MendLength() const { return m_share->mendLength; }

void CStreamTail::Fail() { m_state.store(kFailed, std::memory_order_release); }

bool CStreamTail::Mend(const uint8_t* history, uint8_t* out) const {
  return Now() == kInflated && lumiro::Mend(m_bytes.get(), *m_share, history, out);
}

}  // namespace lumiro
