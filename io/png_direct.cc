// png_direct.cc - PNG chunks, streaming inflation with ISA-L in slices on a
// second thread (or shared among several, parallel_inflate.h), and, on the
// calling thread as the slices arrive, row unfiltering (up to 64 rows at a
// time where they are of one byte a pixel, png_unfilter.h), the conversion
// to grey and the count of every level.  On two threads, the calling thread
// first inflates the tail of a long 8-bit grey stream from a block found by
// speculation (CStreamTail), the other stopping where the tail begins; with
// several inflating threads, 8-bit grey rows are shared among them as well,
// in segments that begin at rows needing no row above.
#include "io/png_direct.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "image/huge_pages.h"
#include "io/parallel_inflate.h"
#include "io/pix_grey.h"
#include "io/png_unfilter.h"

namespace lumiro {
namespace {

// The Adler-32 of two byte strings one after the other, from theirs and
// the second's length (as zlib's adler32_combine).
uint32_t AdlerCombined(uint32_t first, uint32_t second, size_t secondLength) {
  constexpr uint32_t kBase = 65521;
  const uint32_t rem = static_cast<uint32_t>(secondLength % kBase);
  uint32_t sum1 = first & 0xffff;
  uint32_t sum2 = static_cast<uint32_t>((uint64_t{rem} * sum1) % kBase);
  sum1 += (second & 0xffff) + kBase - 1;
  sum2 += (first >> 16) + (second >> 16) + kBase - rem;
  if (sum1 >= kBase) sum1 -= kBase;
  if (sum1 >= kBase) sum1 -= kBase;
  if (sum2 >= 2 * kBase) sum2 -= 2 * kBase;
  if (sum2 >= kBase) sum2 -= kBase;
  return sum1 | (sum2 << 16);
}

uint32_t U32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

bool TypeIs(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// On two threads, the share of a long grey stream (of its compressed bytes)
// whose inflating goes to the reading thread.  That thread also undoes
// every row, moves it into place and counts the head's levels, which on
// scanned pages is about 40% of the inflating's time, and its share is
// inflated at a cost (finding its block, putting its bytes in place); the
// other thread counts the tail's levels once it is done.  The two threads
// end nearest together, on pages of mixed filters and of Paeth rows only,
// with 0.3 (0.25 and 0.35 both take longer).
constexpr double kTailShare = 0.3;

struct Header {
  uint32_t width = 0, height = 0;
  int depth = 0, colour = 0;
  // Colour-mapped pages: the grey level of each entry of the palette, and
  // how many entries it has (an index at or past them is libpng's affair).
  std::array<uint8_t, 256> palette{};
  unsigned entries = 0;
};

// The zlib stream of the image data, fed chunk by chunk, inflated into
// `out` slice by slice, publishing after each slice how many bytes are
// ready, so that another thread can unfilter the rows behind it.  It writes
// only below what Allow() has opened, so that the other thread can make the
// buffer ready (clear it) just ahead of it.  Succeeded() holds when the
// stream inflated to exactly `size` bytes and ended where the data ends,
// with the four bytes of its Adler-32, Trailer().  The reader of the rows
// checks the chunks' CRCs and the Adler-32 of the bytes, which costs it
// less than the inflating, the slower of the two threads.
class SliceInflater final : public RowInflater {
 public:
  SliceInflater(std::span<const PngDataChunk> data, uint8_t* out, size_t size)
      : m_data(data), m_out(out), m_size(size) {}

  // Before Run(): the stream's tail is inflated by `tail` on the reading
  // thread, which puts the tail's bytes in their place.  This thread then
  // stops at the tail's block, once found, proves the cut by ending cleanly
  // there, exactly where the tail's bytes begin, and inflates the tail's
  // first bytes again with their real history.  Should the tail find no
  // block, everything is inflated here.  This thread then checks the
  // chunks' CRCs as well.
  void SetTail(CStreamTail* tail) {
    m_tail = tail;
    m_checksCrcs = tail != nullptr;
  }

  // From the reading thread, once the tail is inflated: its bytes will
  // begin at `at`; nothing is written from there on.  True when this
  // thread is far enough below it for the tail's bytes to be put there now.
  bool LimitTo(size_t at) {
    m_limit.store(at, std::memory_order_seq_cst);
    return m_progress.load(std::memory_order_seq_cst) + kHistory + kSlice <= at;
  }
  // With a tail: the Adler-32 of every byte this thread wrote, in order
  // from the first (all of them, unless the reader put the tail's there).
  uint32_t Adler() const { return m_adler; }

  // Then: the tail's bytes are in their place, or (false) never will be.
  void TailPlaced(bool placed) { m_placed.store(placed ? 1 : 2, std::memory_order_release); }

  // Inflates to the end, or until Stop(); then publishes the end.
  void Run() {
    m_succeeded = Inflate() && (!m_checksCrcs || CrcsRight());
    Publish(m_done | kEnded);
  }

  // Lets the inflating write the first `bytes` bytes of `out`.
  void Allow(size_t bytes) override { m_allowed.store(bytes, std::memory_order_release); }

  InflateProgress Now() const override {
    const uint64_t seen = m_progress.load(std::memory_order_acquire);
    return {static_cast<size_t>(seen & ~kEnded), (seen & kEnded) != 0};
  }

  void Stop() override { m_stop.store(true, std::memory_order_relaxed); }

  // After Run has returned (or its thread has been joined).
  bool Succeeded() const override { return m_succeeded; }
  uint32_t Trailer() const { return m_trailer; }

 private:
  static constexpr uint64_t kEnded = uint64_t{1} << 63;
  static constexpr size_t kSlice = size_t{1} << 17;
  static constexpr size_t kStaged = size_t{1} << 17;

  void Publish(uint64_t value) { m_progress.store(value, std::memory_order_seq_cst); }

  // Tops the input up from the next chunks: the data of one chunk, when it
  // is large, in place; the data of small ones (writers cut the stream into
  // chunks of 8 or 32 KiB) gathered in `m_staged`, since inflating slows
  // down at every end of its input.
  // With a tail, the chunks only up to the tail's block; once everything
  // before it is fed and read, the closing block, which ends the stream
  // there.
  void Feed(inflate_state& s) {
    if (m_next < m_data.size() && !DecideCut()) return;  // stopped
    if (m_next == m_data.size()) {
      if (m_atCut && !m_closed && s.avail_in == 0) {
        s.next_in = m_closing.data();
        s.avail_in = static_cast<uint32_t>(m_closingLength);
        m_closed = true;
      }
      return;
    }
    if (s.avail_in == 0 && Length(m_next) >= kStaged) {
      s.next_in = const_cast<uint8_t*>(m_data[m_next].Body());
      s.avail_in = static_cast<uint32_t>(Length(m_next));
      Advance();
      m_fromStage = false;
      return;
    }
    if (s.avail_in >= kStaged / 2) return;
    if (s.avail_in > 0 && !m_fromStage) return;  // a large chunk's data still in place
    if (m_staged.empty()) m_staged.resize(2 * kStaged);
    if (s.avail_in > 0) std::memmove(m_staged.data(), s.next_in, s.avail_in);
    size_t filled = s.avail_in;
    while (m_next < m_data.size() && DecideCut() && m_next < m_data.size()) {
      const size_t length = Length(m_next);
      if (filled + length > m_staged.size()) break;
      if (length > 0) std::memcpy(m_staged.data() + filled, m_data[m_next].Body(), length);
      filled += length;
      Advance();
    }
    s.next_in = m_staged.data();
    s.avail_in = static_cast<uint32_t>(filled);
    m_fromStage = true;
  }

  // The bytes of chunk m_next that are fed: all, or those before the cut.
  size_t Length(size_t k) const {
    const size_t length = m_data[k].length;
    return m_cut == kNoCut ? length : std::min<size_t>(length, m_cut - m_fedTo);
  }

  void Advance() {
    m_fedTo += Length(m_next);
    if (m_cut != kNoCut && m_fedTo == m_cut) {
      m_atCut = true;
      m_next = m_data.size();  // nothing more of the chunks
      return;
    }
    ++m_next;
  }

  // Before chunk m_next reaches into the tail's bytes: waits until the
  // tail has found its block (or failed), and if found cuts the stream
  // there.  False when stopped meanwhile.
  bool DecideCut() {
    if (m_tail == nullptr || m_cut != kNoCut || m_fedTo + m_data[m_next].length <= m_tail->From())
      return true;
    unsigned spins = 0;
    CStreamTail::State state;
    while ((state = m_tail->Now()) == CStreamTail::kLooking) {
      if (m_stop.load(std::memory_order_relaxed)) return false;
      Relax(spins);
    }
    if (state == CStreamTail::kFailed) {
      m_tail = nullptr;  // everything inflated here
      return true;
    }
    const uint64_t bit = m_tail->Bit();
    m_cut = static_cast<size_t>(bit >> 3);
    // The tail block's first bits replaced by BFINAL 1, BTYPE 00, then LEN
    // 0, NLEN 0xffff: an empty final stored block.
    const int used = static_cast<int>(bit & 7);
    m_closing.fill(0);
    m_closing[0] = static_cast<uint8_t>((ByteAt(m_cut) & ((1u << used) - 1)) | (1u << used));
    m_closingLength = used + 3 > 8 ? 2 : 1;
    m_closing[m_closingLength + 2] = m_closing[m_closingLength + 3] = 0xff;
    m_closingLength += 4;
    if (m_fedTo == m_cut) {
      m_atCut = true;
      m_next = m_data.size();
    }
    return true;
  }

  // Byte `at` of the stream, in chunk m_next or after.
  uint8_t ByteAt(size_t at) const {
    size_t start = m_fedTo;
    for (size_t k = m_next; k < m_data.size(); start += m_data[k++].length) {
      if (at < start + m_data[k].length) return m_data[k].Body()[at - start];
    }
    return 0;
  }

  // Every byte this thread writes is there (the rows', or those before the
  // tail's): the stream must end without another byte.
  bool EndsHere(inflate_state& s) {
    uint8_t extra = 0;
    while (true) {
      s.next_out = &extra;
      s.avail_out = 1;
      if (isal_inflate(&s) != ISAL_DECOMP_OK || s.avail_out != 1) return false;
      if (s.block_state == ISAL_BLOCK_FINISH) return m_cut != kNoCut ? HandOverTail(s) : TakeTrailer(s);
      const bool more = m_next < m_data.size() || (m_atCut && !m_closed);
      if (s.avail_in != 0 || !more) return false;  // no way on
      Feed(s);
    }
  }

  // The bytes inflated so far; with a tail, less the last 32 KiB, the
  // history the tail's first bytes are inflated again with, which the
  // reader must not unfilter before.
  void PublishHead() {
    Publish(m_tail == nullptr ? m_done : m_done - std::min(m_done, kHistory));
  }

  bool CrcsRight() const {
    for (const PngDataChunk& chunk : m_data) {
      if (!chunk.CrcRight()) return false;
    }
    return true;
  }

  // Once the stream cut at the tail's block has ended cleanly: when the
  // reading thread has put the tail's bytes right after this one's, its
  // first bytes inflated again with their real history, and every byte
  // published.
  bool HandOverTail(const inflate_state& s) {
    if (!m_closed || s.avail_in != 0 || s.read_in_length != 0 || m_done < kHistory) return false;
    unsigned spins = 0;
    int placed = 0;
    while ((placed = m_placed.load(std::memory_order_acquire)) == 0) {
      if (m_stop.load(std::memory_order_relaxed)) return false;
      Relax(spins);
    }
    if (placed == 1) {
      if (m_done != m_limit.load(std::memory_order_seq_cst)) return false;
      if (!m_tail->Mend(m_out + m_done - kHistory, m_out + m_done)) return false;
      m_adler = libdeflate_adler32(m_adler, m_out + m_done, std::min(m_tail->MendLength(), m_size - m_done));
      m_done = m_size;
      Publish(m_done);
      return true;
    }
    // Not put in place (this thread came too near its place first): put
    // there here, the first bytes mended, the rest copied below what Allow()
    // opens.
    if (m_tail->Now() != CStreamTail::kInflated) return false;
    const std::span<const uint8_t> tail = m_tail->Output();
    if (tail.size() != m_size - m_done) return false;
    const size_t begin = m_done, mended = std::min(m_tail->MendLength(), tail.size());
    while (m_allowed.load(std::memory_order_acquire) < begin + mended) {
      if (m_stop.load(std::memory_order_relaxed)) return false;
      Relax(spins);
    }
    if (!m_tail->Mend(m_out + begin - kHistory, m_out + begin)) return false;
    m_adler = libdeflate_adler32(m_adler, m_out + begin, mended);
    m_done = begin + mended;
    while (m_done < m_size) {
      const size_t allowed = std::min(m_size, m_allowed.load(std::memory_order_acquire));
      if (allowed <= m_done) {
        if (m_stop.load(std::memory_order_relaxed)) return false;
        Relax(spins);
        continue;
      }
      const size_t n = std::min(kSlice, allowed - m_done);
      std::memcpy(m_out + m_done, tail.data() + (m_done - begin), n);
      m_adler = libdeflate_adler32(m_adler, m_out + m_done, n);
      m_done += n;
      Publish(m_done);
    }
    Publish(m_done);
    return true;
  }

  // Once the last block has ended: exactly four bytes of the image data are
  // left, fed or not, the Adler-32.
  bool TakeTrailer(const inflate_state& s) {
    return TakeZlibTrailer(s, m_data.subspan(m_next), m_trailer);
  }

  bool Inflate() {
    inflate_state s;
    isal_inflate_init(&s);
    s.crc_flag = ISAL_DEFLATE;  // the zlib header read here, the Adler-32 left to the reader
    s.avail_in = 0;
    // The zlib header: deflate, a window of at most 32 KiB, no dictionary.
    Feed(s);
    if (s.avail_in < 2) return false;
    if (!ZlibHeaderRight(s.next_in[0], s.next_in[1])) return false;
    s.next_in += 2;
    s.avail_in -= 2;
    int stalls = 0;
    while (!m_stop.load(std::memory_order_relaxed)) {
      Feed(s);
      size_t allowed = m_allowed.load(std::memory_order_acquire);
      unsigned spins = 0;
      while (allowed == m_done) {
        if (m_stop.load(std::memory_order_relaxed)) return false;
        Relax(spins);
        allowed = m_allowed.load(std::memory_order_acquire);
      }
      const size_t limit = m_limit.load(std::memory_order_seq_cst);
      if (limit <= m_done) return m_cut != kNoCut && EndsHere(s);  // where the tail's bytes begin
      const size_t slice = std::min({kSlice, allowed - m_done, limit - m_done});
      s.next_out = m_out + m_done;
      s.avail_out = static_cast<uint32_t>(slice);
      const uint32_t before = s.avail_in;
      const int rc = isal_inflate(&s);
      const size_t made = slice - s.avail_out;
      if (m_checksCrcs) m_adler = libdeflate_adler32(m_adler, m_out + m_done, made);
      m_done += made;
      if (made > 0) PublishHead();
      if (rc != ISAL_DECOMP_OK) return false;  // damaged, or asks for a dictionary
      if (s.block_state == ISAL_BLOCK_FINISH) {
        if (m_cut != kNoCut) return HandOverTail(s);
        return m_done == m_size && TakeTrailer(s);
      }
      if (m_done == m_size) return m_cut == kNoCut && EndsHere(s);  // else no room for the tail
      if (made == 0 && s.avail_in == before) {
        // Nothing done: the data is cut short, or (never seen) the inflater
        // is stuck with input left.
        if (m_next == m_data.size() || ++stalls > 2) return false;
      } else {
        stalls = 0;
      }
    }
    return false;
  }

  static constexpr size_t kNoCut = ~size_t{0};
  static constexpr size_t kHistory = size_t{1} << 15;

 public:
  static constexpr size_t kHistoryBytes = kHistory;  // deflate's farthest match

 private:

  const std::span<const PngDataChunk> m_data;
  uint8_t* const m_out;
  const size_t m_size;
  CStreamTail* m_tail = nullptr;
  bool m_checksCrcs = false;
  size_t m_cut = kNoCut;  // the byte of the stream where the tail's block begins
  size_t m_fedTo = 0;     // the bytes of the stream fed so far
  bool m_atCut = false, m_closed = false;
  std::array<uint8_t, 8> m_closing{};
  size_t m_closingLength = 0;
  std::atomic<size_t> m_limit{~size_t{0}};  // where the tail's bytes begin, once known
  std::atomic<int> m_placed{0};             // 1: they are there; 2: they never will be
  uint32_t m_adler = 1;
  size_t m_next = 0;  // the next chunk to feed
  std::vector<uint8_t> m_staged;
  bool m_fromStage = false;  // the input is in m_staged (else in a chunk, or none)
  size_t m_done = 0;  // the inflating thread's own count
  bool m_succeeded = false;
  uint32_t m_trailer = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<size_t> m_allowed{0};
  std::atomic<uint64_t> m_progress{0};
};

// The image's header and its IDAT chunks, in order.  Every other chunk's
// CRC is checked here; the image data's are left to the reading of the
// rows (or to a shared inflating), beside the inflating.  False for
// anything this reader leaves to libpng.
bool WalkChunks(std::span<const uint8_t> bytes, Header& header, std::vector<PngDataChunk>& data) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
  size_t at = 8;
  bool seenHeader = false, inData = false, dataDone = false;
  while (true) {
    if (bytes.size() - at < 12) return false;  // no IEND
    const uint32_t length = U32(bytes.data() + at);
    if (length > 0x7fffffffu || bytes.size() - at - 12 < length) return false;
    const uint8_t* type = bytes.data() + at + 4;
    const uint8_t* body = type + 4;
    at += size_t{length} + 12;
    const bool isData = TypeIs(type, "IDAT");
    if (!isData && libdeflate_crc32(0, type, size_t{length} + 4) != U32(body + length)) return false;
    if (!seenHeader) {
      if (!TypeIs(type, "IHDR") || length != 13) return false;
      header.width = U32(body);
      header.height = U32(body + 4);
      header.depth = body[8];
      header.colour = body[9];
      const bool kind = (header.colour == 0 && (header.depth == 1 || header.depth == 2 ||
                                                 header.depth == 4 || header.depth == 8)) ||
                        (header.colour == 2 && header.depth == 8) ||
                        (header.colour == 3 && (header.depth == 1 || header.depth == 2 ||
                                                 header.depth == 4 || header.depth == 8));
      // Compression 0, filter method 0, not interlaced.
      if (!kind || body[10] != 0 || body[11] != 0 || body[12] != 0) return false;
      if (header.width == 0 || header.height == 0 || header.width > 0x7fffffffu ||
          header.height > 0x7fffffffu) {
        return false;
      }
      seenHeader = true;
      continue;
    }
    if (isData) {
      if (dataDone) return false;  // image data split by another chunk
      inData = true;
      data.push_back({type, length});
      continue;
    }
    if (inData) {
      inData = false;
      dataDone = true;
    }
    if (TypeIs(type, "IEND")) break;
    if (header.colour == 3 && TypeIs(type, "PLTE")) {
      // One palette, before the image data, of no more entries than the
      // depth can index; each entry's luminance, as for RGB pages.
      const unsigned entries = length / 3;
      if (header.entries != 0 || dataDone || length % 3 != 0 || entries == 0 ||
          entries > (1u << header.depth)) {
        return false;
      }
      for (unsigned k = 0; k < entries; ++k) {
        header.palette[k] = Luminance(body[3 * k], body[3 * k + 1], body[3 * k + 2]);
      }
      header.entries = entries;
      continue;
    }
    // Chunks that change the levels or the colours: libpng's business.
    if (TypeIs(type, "gAMA") || TypeIs(type, "cHRM") || TypeIs(type, "sRGB") ||
        TypeIs(type, "iCCP") || TypeIs(type, "sBIT") || TypeIs(type, "tRNS") ||
        TypeIs(type, "IHDR")) {
      return false;
    }
    // An unknown critical chunk (or PLTE, which these kinds do not use
    // for their levels) is left to libpng as well; ancillary ones are skipped.
    if ((type[0] & 0x20) == 0 && !TypeIs(type, "PLTE")) return false;
  }
  return !data.empty() && (header.colour != 3 || header.entries != 0);
}

// One unfiltered row of RGB, of palette indices or of fewer than 8 bits to
// grey levels at `out` (at or before `row`, as for a row in place).  False
// when an index is at or past the palette's entries.
bool ToGrey(const Header& h, const uint8_t* row, uint8_t* out) {
  const size_t w = h.width;
  if (h.colour == 2) {
    for (size_t c = 0; c < w; ++c) out[c] = Luminance(row[3 * c], row[3 * c + 1], row[3 * c + 2]);
    return true;
  }
  if (h.colour == 3) {
    const int d = h.depth;
    const unsigned mask = (1u << d) - 1;
    unsigned highest = 0;
    if (d == 8) {
      // The indices checked in a pass of their own, which vectorises, then
      // looked up (out is at or before row, so each is read before it is
      // overwritten).
      if (h.entries < 256) {
        uint8_t most = 0;
        for (size_t c = 0; c < w; ++c) most = std::max(most, row[c]);
        highest = most;
      }
      for (size_t c = 0; c < w; ++c) out[c] = h.palette[row[c]];
    } else {
      for (size_t c = 0, b = 0; c < w; ++b) {
        unsigned bits = row[b];
        for (int k = 0; k < 8 && c < w; k += d, ++c) {
          const unsigned index = (bits >> (8 - d)) & mask;
          highest = std::max(highest, index);
          out[c] = h.palette[index];
          bits <<= d;
        }
      }
    }
    return highest < h.entries;
  }
  // 1, 2 or 4 bits a pixel, the leftmost in the high bits; levels scaled
  // to 0..255 by repeating the bits, as libpng does.
  const int d = h.depth;
  const unsigned mask = (1u << d) - 1, scale = 255 / mask;
  size_t c = 0;
  if (d == 1) {  // bilevel pages: eight levels a byte from a table
    static const auto kEights = [] {
      std::array<std::array<uint8_t, 8>, 256> t{};
      for (unsigned v = 0; v < 256; ++v)
        for (unsigned k = 0; k < 8; ++k) t[v][k] = (v >> (7 - k)) & 1u ? 255 : 0;
      return t;
    }();
    for (; c + 8 <= w; c += 8) std::memcpy(out + c, kEights[row[c / 8]].data(), 8);
  }
  for (size_t b = c / 8 * static_cast<size_t>(d); c < w; ++b) {
    unsigned bits = row[b];
    for (int k = 0; k < 8 && c < w; k += d, ++c) {
      out[c] = static_cast<uint8_t>(((bits >> (8 - d)) & mask) * scale);
      bits <<= d;
    }
  }
  return true;
}

// Rows undone without the row above them: None and Sub.
bool IsIndependent(int filter) { return filter == 0 || filter == 1; }

// A row whose levels wait aside until the bytes where they land are free.
struct SetAside {
  size_t row;
  std::vector<uint8_t> levels;
};

// The rows of an 8-bit grey page shared among threads, in segments that
// begin at rows needing no row above.  The reading thread walks the rows
// in order behind the inflating, holding a few rows ahead of where it is;
// other threads claim segments beyond those, whose rows are all inflated,
// and the reading thread, on reaching a claimed segment, goes on after it.
// Every segment is walked whole by the thread that claimed it.
class CSegments {
 public:
  struct Claim {
    size_t begin, end;
  };

  CSegments(size_t rows, size_t stride, const uint8_t* rowsAt)
      : m_rows(rows), m_stride(stride), m_rowsAt(rowsAt) {}

  // The reading thread is at row r, the end of what it holds: it goes on
  // after any segments claimed from r on, and holds a few rows more.
  // Returns where it goes on; `held` becomes the end of what it holds.
  size_t Reach(size_t r, size_t& held) {
    std::lock_guard lock(m_mutex);
    while (!m_claims.empty() && m_claims.front().begin == r) {
      r = m_claims.front().end;
      m_claims.pop_front();
    }
    held = r >= m_rows ? m_rows
                       : std::min(r + kHeldAhead, m_claims.empty() ? m_rows : m_claims.front().begin);
    m_held = held;
    return r;
  }

  // A segment for another thread among the first `ready` bytes of rows:
  // from the first row needing no row above beyond everything held or
  // claimed, to the next such row at least kSegmentRows further (or the
  // page's end).  False when none can be had now; `finished` when none
  // ever will.
  bool Take(size_t ready, Claim& claim, bool& finished) {
    std::lock_guard lock(m_mutex);
    const size_t readyRows = std::min(m_rows, ready / m_stride);
    const bool allReady = readyRows == m_rows;
    size_t begin = std::max(m_lastEnd, m_held);
    while (begin < readyRows && !IsIndependent(m_rowsAt[begin * m_stride])) ++begin;
    if (begin >= readyRows) {
      finished = allReady;
      return false;
    }
    size_t end = begin + kSegmentRows;
    while (end < readyRows && !IsIndependent(m_rowsAt[end * m_stride])) ++end;
    if (end >= readyRows) {
      if (!allReady) return false;
      end = m_rows;
    }
    m_lastEnd = end;
    m_claims.push_back({begin, end});
    claim = {begin, end};
    return true;
  }

  // Claims the rows from `begin` (a row needing no row above) to the page's
  // end, before the reading thread has reached them: for the thread that
  // has their bytes first.
  bool ClaimToEnd(size_t begin) {
    std::lock_guard lock(m_mutex);
    if (begin >= m_rows || begin < std::max(m_lastEnd, m_held) || !m_claims.empty()) return false;
    m_lastEnd = m_rows;
    m_claims.push_back({begin, m_rows});
    return true;
  }

  // A walked segment's rows, levels counted and rows set aside.
  void Done(size_t rows, const std::array<uint64_t, 256>& levels, std::vector<SetAside>& aside) {
    std::lock_guard lock(m_mutex);
    for (size_t v = 0; v < 256; ++v) m_levels[v] += levels[v];
    for (SetAside& a : aside) m_aside.push_back(std::move(a));
    aside.clear();
    m_done += rows;
  }

  void Fail() { m_failed.store(true, std::memory_order_relaxed); }
  bool Failed() const { return m_failed.load(std::memory_order_relaxed); }

  // Once every row is done: the levels and the rows set aside.
  bool AllDone() {
    std::lock_guard lock(m_mutex);
    return m_done == m_rows;
  }
  const std::array<uint64_t, 256>& Levels() const { return m_levels; }
  std::vector<SetAside>& Aside() { return m_aside; }

 private:
  static constexpr size_t kHeldAhead = kRowBlockMost, kSegmentRows = 32;
  const size_t m_rows, m_stride;
  const uint8_t* const m_rowsAt;
  std::mutex m_mutex;
  std::deque<Claim> m_claims;  // claimed, not yet reached by the reading thread
  size_t m_held = 0, m_lastEnd = 0, m_done = 0;
  std::array<uint64_t, 256> m_levels{};
  std::vector<SetAside> m_aside;
  std::atomic<bool> m_failed{false};
};

// One thread's walk over segments of rows: each row unfiltered where it
// was inflated (in blocks of rows where it can), then its levels
// put on the page (in place, where they land a little before the row's
// bytes) or appended to it, and counted.
class CRowWalker {
 public:
  CRowWalker(const Header& h, size_t stride, uint8_t* rowsAt, std::vector<uint8_t>& grey,
             bool inPlace)
      : m_h(h), m_w(h.width), m_stride(stride), m_rowBytes(stride - 1),
        m_bpp(h.colour == 2 ? 3 : 1), m_rowsAt(rowsAt), m_page(grey.data()), m_grey(grey),
        m_inPlace(inPlace) {
    if (!inPlace) m_expanded.resize(m_w);
  }

  // Rows [begin, end), `begin` needing no row above unless it is 0.
  // `wait(r)` returns once rows below r are inflated (false: never will);
  // with `shared`, a reading thread holds rows up to `held` and reaches
  // the segments claimed from there through it.  False for a bad filter or
  // a failed wait.  With CountAdler(), the Adler-32 of the inflated bytes
  // is counted as well, each byte before its row is undone (a walk of the
  // whole page from its first row).
  template <class Wait>
  bool Walk(size_t begin, size_t end, Wait&& wait, CSegments* shared = nullptr) {
    m_begin = begin;
    m_prior = nullptr;
    size_t held = shared != nullptr ? begin : end;  // a reading thread reaches `begin` first
    for (size_t r = begin; r < end;) {
      if (shared != nullptr && r == held) {
        const size_t on = shared->Reach(r, held);
        if (on != r) {  // a claimed segment: this one ends here
          if (m_prior != nullptr) EmitPrior(r - 1);  // none when claimed from the first row
          m_walked += r - m_begin;
          m_begin = r = on;
          m_prior = nullptr;
        }
        continue;
      }
      // Rows of one byte a pixel go as a block where there are enough.
      const size_t block =
          m_bpp == 1 ? std::min(held - r, kRowBlockMost) / kRowBlockUnit * kRowBlockUnit : 0;
      const size_t until = block > 0 ? r + block : std::min(r + 2, held);
      if (!wait(until)) return false;
      if (m_countAdler) {
        const size_t to = until * m_stride;
        m_adler = libdeflate_adler32(m_adler, m_rowsAt + m_adlerTo, to - m_adlerTo);
        m_adlerTo = to;
      }
      uint8_t* row = m_rowsAt + r * m_stride + 1;
      if (block > 0) {
        if (!UnfilterRowBlock(row - 1, m_stride, m_rowBytes, block, m_prior)) return false;
        if (m_prior != nullptr) EmitPrior(r - 1);
        for (size_t k = 0; k + 1 < block; ++k) Emit(row + k * m_stride, r + k);
        m_prior = row + (block - 1) * m_stride;
        r += block;
        continue;
      }
      if (!UnfilterRow(row[-1], row, m_prior, m_rowBytes, m_bpp)) return false;
      if (m_prior != nullptr) EmitPrior(r - 1);
      m_prior = row;
      ++r;
    }
    if (m_prior != nullptr) EmitPrior(end - 1);
    m_walked += end - m_begin;
    return !m_badIndex;
  }

  LevelCounter& Counter() { return m_counter; }
  std::vector<SetAside>& Aside() { return m_aside; }
  size_t Walked() const { return m_walked; }
  void CountAdler() { m_countAdler = true; }
  // Only rows above `r` are counted (the others by another thread).
  void CountBelow(size_t r) { m_countBelow = r; }
  uint32_t Adler() const { return m_adler; }

 private:
  // Where row r's levels go: its place on the page, or aside when that
  // place holds bytes of rows before the segment, which another thread
  // may not have read yet.
  uint8_t* Out(size_t r) {
    if (r * m_w >= m_begin * m_stride) return m_page + r * m_w;
    for (SetAside& a : m_aside) {
      if (a.row == r) return a.levels.data();
    }
    m_aside.push_back({r, std::vector<uint8_t>(m_w)});
    return m_aside.back().levels.data();
  }

  void Emit(const uint8_t* row, size_t r) {
    if (m_inPlace) {
      uint8_t* out = Out(r);
      if (m_h.colour != 0) {
        m_badIndex |= !ToGrey(m_h, row, out);
      } else if (out != row) {
        std::memmove(out, row, m_w);
      }
      if (r < m_countBelow) m_counter.Add({out, m_w});
    } else {
      m_badIndex |= !ToGrey(m_h, row, m_expanded.data());
      m_counter.Add(m_expanded);
      m_grey.insert(m_grey.end(), m_expanded.begin(), m_expanded.end());
    }
  }

  // The row above the next one is unfiltered where it was inflated.
  void EmitPrior(size_t r) { Emit(m_prior, r); }

  const Header& m_h;
  const size_t m_w, m_stride, m_rowBytes, m_bpp;
  uint8_t* const m_rowsAt;
  uint8_t* const m_page;
  std::vector<uint8_t>& m_grey;
  const bool m_inPlace;
  std::vector<uint8_t> m_expanded;
  LevelCounter m_counter;
  std::vector<SetAside> m_aside;
  const uint8_t* m_prior = nullptr;
  size_t m_begin = 0, m_walked = 0;
  bool m_countAdler = false;
  bool m_badIndex = false;  // a palette index past its entries
  size_t m_countBelow = ~size_t{0};
  uint32_t m_adler = 1;
  size_t m_adlerTo = 0;
};

// Reads the rows of a PNG whose chunks have been walked, the stream
// inflated on `shares` threads beside this one (2 or more: shared by
// speculation, see parallel_inflate.h, and the rows of 8-bit grey shared
// as well once those threads are done), on one (1), or on this thread
// first (0).  False, with `page` unchanged, when any check fails.
bool ReadRows(const Header& h, std::span<const PngDataChunk> data, GreyPage& page, int shares,
              size_t tailFrom = 0) {
  const size_t w = h.width, rows = h.height;
  const size_t channels = h.colour == 2 ? 3 : 1;
  const size_t bits = channels * static_cast<size_t>(h.depth);
  const size_t rowBytes = (w * bits + 7) / 8;
  const size_t stride = rowBytes + 1;
  const size_t inflated = stride * rows;
  const size_t enlarged = static_cast<size_t>(PaddedToPageMultiple(static_cast<int64_t>(w)) *
                                              PaddedToPageMultiple(static_cast<int64_t>(rows)));
  // Grey of 8 bits and RGB become grey in the inflated buffer itself (each
  // row's levels land at or before where it stood), which is cleared slice
  // by slice just ahead of the inflating; it has room as well for the rows
  // the page gains when it is enlarged to multiples of 16, so that the
  // enlarging does not copy it.  Fewer bits are inflated into a buffer never
  // cleared (every byte is written before it is read) and expand into the
  // page row by row.
  const bool inPlace = h.depth == 8;
  const bool grey8 = inPlace && channels == 1;
  std::vector<uint8_t> grey;
  grey.reserve(inPlace ? std::max(inflated, enlarged) : enlarged);
  AdviseHugePages(grey.data(), grey.capacity());
  std::unique_ptr<uint8_t[]> packed;
  if (!inPlace) {
    packed.reset(new (std::nothrow) uint8_t[inflated]);
    if (packed == nullptr) return false;
    AdviseHugePages(packed.get(), inflated);
  }
  uint8_t* const rowsAt = inPlace ? grey.data() : packed.get();
  // Shared with the inflating threads, so made before them and gone after.
  std::optional<CSegments> segments;
  const bool withTail = shares == 1 && grey8 && tailFrom > 0;
  if ((shares >= 2 && grey8) || withTail) segments.emplace(rows, stride, rowsAt);
  std::unique_ptr<RowInflater> inflating;
  CParallelInflater* shared = nullptr;
  SliceInflater* sliced = nullptr;
  if (shares >= 2) {
    auto p = std::make_unique<CParallelInflater>(data, rowsAt, inflated, shares);
    shared = p.get();
    inflating = std::move(p);
  } else {
    auto p = std::make_unique<SliceInflater>(data, rowsAt, inflated);
    sliced = p.get();
    inflating = std::move(p);
  }
  RowInflater& inflater = *inflating;
  if (segments && shared != nullptr) {
    // An inflating thread, its part done, walks segments until none is left.
    shared->SetAfterwards([&] {
      CRowWalker walker(h, stride, rowsAt, grey, true);
      const auto inflatedAlready = [](size_t) { return true; };
      unsigned spins = 0;
      while (!segments->Failed()) {
        CSegments::Claim claim{};
        bool finished = false;
        if (segments->Take(inflater.Now().ready, claim, finished)) {
          const size_t before = walker.Walked();
          if (!walker.Walk(claim.begin, claim.end, inflatedAlready)) {
            segments->Fail();
            break;
          }
          segments->Done(walker.Walked() - before, walker.Counter().Histogram(), walker.Aside());
          walker.Counter() = LevelCounter();
          spins = 0;
          continue;
        }
        if (finished) break;
        const InflateProgress now = inflater.Now();
        if (now.ended && !inflater.Succeeded()) break;
        RowInflater::Relax(spins);
      }
    });
  }
  constexpr size_t kClearStep = size_t{1} << 20, kClearAhead = size_t{4} << 20;
  // Clears (and so faults in) the in-place buffer up to `bytes` and lets the
  // inflating write there.
  const auto openUpTo = [&](size_t bytes) {
    bytes = std::min(bytes, inflated);
    if (bytes > grey.size()) {
      grey.resize(bytes);  // within the capacity: the rows do not move
      inflater.Allow(bytes);
    }
  };
  if (inPlace) {
    openUpTo(kClearStep);  // the first slices' room, before the inflating starts
  } else {
    inflater.Allow(inflated);
  }
  // On two threads, the stream's tail inflated on this one first (its own
  // output is gone before the rows, once the other thread is joined).
  std::optional<CStreamTail> tail;
  if (withTail) {
    tail.emplace(data, tailFrom, inflated);
    sliced->SetTail(&*tail);
    openUpTo(2 * kClearStep);  // the other thread's room while the tail's block is looked for
  }
  // The rows from tailCountedFrom on are counted by the inflating thread
  // once it is done (tailLevels), not by the walk that undoes them.
  std::atomic<size_t> tailCountedFrom{rows};
  LevelCounter tailLevels;
  std::thread worker;
  if (shared != nullptr) {
    if (!shared->Start()) return false;  // read again on one inflating thread
  } else if (shares == 1) {
    try {
      worker = std::thread([&, sliced] {
        sliced->Run();
        // The tail's rows walked on the reading thread, while this one was
        // inflating, are counted here, where there is time to spare.
        const size_t from = tailCountedFrom.load(std::memory_order_acquire);
        if (sliced->Succeeded() && from < rows) tailLevels.Add({grey.data() + from * w, (rows - from) * w});
      });
    } catch (const std::system_error&) {
      // No thread to be had: inflated first, below.
    }
  }
  if (sliced != nullptr && !worker.joinable()) {
    sliced->SetTail(nullptr);
    tail.reset();
    if (inPlace) openUpTo(inflated);
    sliced->Run();
  }
  // Whatever way this function is left, the inflating has stopped before
  // the buffers go (a shared inflating stops and joins its own threads,
  // segments walked on them included).
  struct Joiner {
    std::thread& thread;
    RowInflater& inflater;
    CSegments* segments;
    ~Joiner() {
      if (segments != nullptr) segments->Fail();  // no segment is taken any more
      inflater.Stop();
      if (thread.joinable()) thread.join();
    }
  } joiner{worker, inflater, segments ? &*segments : nullptr};

  // This thread walks the rows in order as they are inflated.
  const auto wait = [&](size_t below) {
    const size_t end = below * stride;
    unsigned spins = 0;
    while (true) {
      const InflateProgress now = inflater.Now();
      const size_t ready = now.ready;
      // The cleared room stays ahead of the inflating whether or not this
      // thread keeps up with it.
      if (inPlace && grey.size() < std::min(inflated, ready + kClearAhead)) {
        openUpTo(grey.size() + kClearStep);
        continue;
      }
      if (ready >= end) return true;
      if (now.ended || (segments && segments->Failed())) return false;  // cut short or damaged
      RowInflater::Relax(spins);
    }
  };
  // The tail: inflated here while the other thread inflates the rest
  // (room made for it between the slices), put in its place as soon as its
  // length tells where that is, and its rows walked from the first that
  // needs no row above past those that hang on the rest.
  size_t placedFrom = inflated;  // the tail's bytes put here, past those mended there
  uint32_t placedAdler = 1;      // theirs
  if (tail && tail->Run([&] {
        while (inPlace && grey.size() < std::min(inflated, inflater.Now().ready + kClearAhead)) {
          openUpTo(grey.size() + kClearStep);
        }
      })) {
    const std::span<const uint8_t> bytes = tail->Output();
    const size_t at = inflated - std::min(inflated, bytes.size());
    const bool placed = bytes.size() + SliceInflater::kHistoryBytes <= inflated &&
                        sliced->LimitTo(at);
    if (placed) {
      openUpTo(inflated);
      std::memcpy(rowsAt + at, bytes.data(), bytes.size());
      placedFrom = at + std::min(tail->MendLength(), bytes.size());
      placedAdler = libdeflate_adler32(1, rowsAt + placedFrom, inflated - placedFrom);
      size_t k = (placedFrom + stride - 1) / stride;
      while (k < rows && !IsIndependent(rowsAt[k * stride])) ++k;
      if (k < rows && segments->ClaimToEnd(k)) {
        CRowWalker tailWalker(h, stride, rowsAt, grey, true);
        // The first rows, whose levels wait aside, are counted here.
        const size_t countedFrom = std::min(rows, (k * stride + w - 1) / w);
        tailWalker.CountBelow(countedFrom);
        if (!tailWalker.Walk(k, rows, [](size_t) { return true; })) return false;
        tailCountedFrom.store(countedFrom, std::memory_order_release);
        segments->Done(tailWalker.Walked(), tailWalker.Counter().Histogram(), tailWalker.Aside());
      }
    }
    sliced->TailPlaced(placed);
  } else if (tail) {
    sliced->TailPlaced(false);  // should the other thread have cut at it, it fails there
  }
  CRowWalker walker(h, stride, rowsAt, grey, inPlace);
  if (sliced != nullptr) {
    // The work the inflating thread leaves to this one (the chunks' CRCs
    // are the other thread's when it inflates only the head).
    if (!tail) {
      for (const PngDataChunk& chunk : data) {
        if (!chunk.CrcRight()) return false;
      }
      walker.CountAdler();
    }
  }
  if (!walker.Walk(0, rows, wait, segments ? &*segments : nullptr)) return false;
  if (worker.joinable()) worker.join();
  if (tailCountedFrom.load(std::memory_order_relaxed) < rows) {
    std::vector<SetAside> none;
    segments->Done(0, tailLevels.Histogram(), none);
  }
  std::array<uint64_t, 256> levels = walker.Counter().Histogram();
  {
    unsigned spins = 0;
    while (!inflater.Now().ended) RowInflater::Relax(spins);  // a shared inflating's last checks
  }
  if (!inflater.Succeeded()) return false;
  if (sliced != nullptr) {
    const bool cut = tail && tail->Now() == CStreamTail::kInflated;
    const uint32_t adler = !tail ? walker.Adler()
                           : placedFrom < inflated
                               ? AdlerCombined(sliced->Adler(), placedAdler, inflated - placedFrom)
                               : sliced->Adler();
    if (adler != (cut ? tail->Trailer() : sliced->Trailer())) return false;
  }
  if (segments) {
    std::vector<SetAside>& aside = walker.Aside();
    segments->Done(walker.Walked(), levels, aside);
    unsigned spins = 0;
    while (!segments->AllDone()) {
      if (segments->Failed()) return false;
      RowInflater::Relax(spins);
    }
    // Every row read: the rows set aside go to their places.
    for (const SetAside& a : segments->Aside()) std::memcpy(grey.data() + a.row * w, a.levels.data(), w);
    levels = segments->Levels();
  }
  if (inPlace) {
    grey.resize(w * rows);
    if (grey.capacity() > 2 * enlarged) grey.shrink_to_fit();  // RGB's
  }
  page.width = static_cast<int>(w);
  page.height = static_cast<int>(rows);
  page.grey = std::move(grey);
  page.levels = levels;
  return true;
}

}  // namespace

bool ReadPngDirectly(std::span<const uint8_t> bytes, GreyPage& page, int threads) {
  Header h;
  std::vector<PngDataChunk> data;
  if (!WalkChunks(bytes, h, data)) return false;
  const size_t channels = h.colour == 2 ? 3 : 1;
  const size_t rowBytes = (size_t{h.width} * channels * static_cast<size_t>(h.depth) + 7) / 8;
  const size_t inflated = (rowBytes + 1) * h.height;
  if (threads < 2 || inflated < kInflateOnThreadFrom) return ReadRows(h, data, page, 0);
  const int shares = threads >= 3 ? CParallelInflater::SharesFor(data, threads - 1) : 1;
  // A shared inflating that fails (damage, or a cut it cannot prove) is
  // done again from the start, which tells which.
  if (shares >= 2 && ReadRows(h, data, page, shares)) return true;
  // Two threads and a long grey stream: its tail inflated on this one.
  if (threads == 2 && h.depth == 8 && channels == 1 && CParallelInflater::SharesFor(data, 2) == 2) {
    size_t compressed = 0;
    for (const PngDataChunk& chunk : data) compressed += chunk.length;
    const size_t from =
        compressed - static_cast<size_t>(static_cast<double>(compressed) * kTailShare);
    if (ReadRows(h, data, page, 1, from)) return true;
  }
  return ReadRows(h, data, page, 1);
}

}  // namespace lumiro
