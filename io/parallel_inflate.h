// parallel_inflate.h - a PNG's zlib stream inflated by several threads at
// once, each from a deflate block it finds by speculation, with results
// proved identical to inflating the stream from its start.
//
// Deflate has no index: a block's start is known only once everything
// before it is inflated, and its matches reach up to 32 KiB back into the
// output.  The algorithm (after pugz and rapidgzip):
//
//  1. The stream is cut into as many shares of bytes as threads.  Thread 0
//     inflates from the start of the stream; every other thread j looks,
//     from the first bit of its share, for the first bit at which a dynamic
//     Huffman block header is valid (complete codes, an end-of-block code,
//     lengths that fit), and inflates from there into a buffer of its own.
//  2. Its history, the 32 KiB before that bit's output, is unknown.  It is
//     given twice, all zeros (the output kept) and all ones (a probe): a byte
//     copied, however indirectly, from the history is 0 in the one and 1 in
//     the other, every other byte the same in both.  Once 32 KiB in a row are
//     the same, no later match can reach the history, so the probe stops
//     there.  The bytes up to the last that differed are inflated again
//     later, with the real history, once the thread before has its output.
//     (Writers that reach far back, zlib's fastest level among them, copy
//     the history on and on; when no 32 KiB alike come within 192 KiB the
//     attempt is given up: mending would be inflating the share again.)
//  3. Each thread stops at the next thread's block: its last piece of input
//     ends at that bit, followed by an empty final stored block.  The stream
//     so cut ends cleanly, with every bit used, only if the bit is where a
//     block of the real stream begins: had it been inside a coded block,
//     the closing bits would be read as its codes (making output, unless
//     the first is its end, after which the next header reads one of the
//     18 zero bits that follow as a final bit of 0); inside a stored block,
//     as its data.  Thread 0 starts at the real start, so by induction
//     every chosen bit is a real block boundary.
//  4. Thread 0 then hands the output over in order: its own, inflated in
//     place, then each later share's, mended and copied into place.  The
//     Adler-32 of the whole output is checked against the stream's trailer,
//     and every chunk's CRC is checked.
//
// Any failure (a damaged stream, a share without a block found, one that
// ends in the wrong place) ends the whole attempt as a failure: the caller
// then inflates the stream from its start on one thread, which tells
// damage from an unlucky cut.
#ifndef LUMIRO_IO_PARALLEL_INFLATE_H
#define LUMIRO_IO_PARALLEL_INFLATE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "image/huge_pages.h"

struct inflate_state;  // ISA-L's

namespace lumiro {

// An IDAT chunk: its type field, the data after it, then its CRC.
struct PngDataChunk {
  const uint8_t* type;
  uint32_t length;
  const uint8_t* Body() const { return type + 4; }
  bool CrcRight() const;
};

// The two bytes a zlib stream begins with: deflate, a window of at most
// 32 KiB, no preset dictionary.
bool ZlibHeaderRight(uint8_t cmf, uint8_t flg);

// Once ISA-L has ended the last block of a raw deflate stream (`s`): the
// Adler-32 the zlib stream ends with, from exactly the four bytes left (those
// the inflater holds after the bits that pad the last block to a byte, then
// its input not yet read, then the chunks in `later`).  False when not
// exactly four are left.
bool TakeZlibTrailer(const ::inflate_state& s, std::span<const PngDataChunk> later,
                     uint32_t& trailer);

struct InflateProgress {
  size_t ready;  // the bytes inflated; those below are the reader's from then on
  bool ended;    // no more will come (Succeeded() tells how it ended)
};

// What the rows' reader sees of an inflater that runs beside it: bytes
// published in order, written only below what Allow() has opened (so that
// the reader can make the buffer ready, clear it, just ahead).
class RowInflater {
 public:
  virtual ~RowInflater() = default;
  virtual InflateProgress Now() const = 0;
  virtual void Allow(size_t bytes) = 0;
  // Asks the inflating to end early; it then ends as a failure.
  virtual void Stop() = 0;
  // Once Now().ended: the stream inflated to exactly the expected size, its
  // checksum was right and it ended where the image data ends.
  virtual bool Succeeded() const = 0;

  // A moment's wait for another thread: spinning at first (a slice takes a
  // fraction of a millisecond, less than sleeping and being woken costs),
  // then giving the core away in case the threads share one.
  static void Relax(unsigned& spins);
};

class CParallelInflater final : public RowInflater {
 public:
  // Each share of the compressed stream is at least this long, so that
  // finding a block and probing its history are a small part of its work.
  static constexpr size_t kMinShare = size_t{256} << 10;

  // How many threads can share a stream of `compressed` bytes (at most
  // `threads`; below 2 the stream is not worth sharing).
  static int SharesFor(size_t compressed, int threads);
  // The same for the stream in `data`; 1 as well when it begins with a
  // stored or fixed-code block (no compression, or tiny data): such writers
  // seldom use the dynamic blocks a share looks for.
  static int SharesFor(std::span<const PngDataChunk> data, int threads);

  // The zlib stream in `data` (CRCs not yet checked) is to inflate to
  // exactly `size` bytes at `out`, on `shares` threads (2 or more).
  // `minShare` is for fuzzing the cuts on short streams: a stream shorter
  // than `shares` x `minShare` / 2 bytes is not started.
  CParallelInflater(std::span<const PngDataChunk> data, uint8_t* out, size_t size, int shares,
                    size_t minShare = kMinShare);
  ~CParallelInflater() override;  // stops and joins the threads
  CParallelInflater(const CParallelInflater&) = delete;
  CParallelInflater& operator=(const CParallelInflater&) = delete;

  // Work each thread takes up once its part of the inflating is done
  // (unfiltering rows, say), until it returns; given before Start().  It
  // must return soon after Stop().
  void SetAfterwards(std::function<void()> work) { m_afterwards = std::move(work); }

  // Starts the threads; false, with none running, when they cannot be had.
  bool Start();

  InflateProgress Now() const override;
  void Allow(size_t bytes) override { m_allowed.store(bytes, std::memory_order_release); }
  void Stop() override { m_stop.store(true, std::memory_order_relaxed); }
  bool Succeeded() const override { return m_succeeded; }

  // Waits until every thread has ended (after Now().ended, threads of
  // other shares may still be at work, or at the work given afterwards).
  void Join();

  // After Join(), for tests: where each later share looked for its first
  // block (a byte of the stream), where it began (the bit of that block)
  // and how many of its first bytes hung on the history and were inflated
  // again.
  struct ShareStart {
    size_t from;
    uint64_t bit;
    size_t mended;
  };
  std::vector<ShareStart> Starts() const;

 private:
  struct Share;
  struct Stage;

  void RunFirst();
  void RunLater(size_t j);
  bool Gather(size_t j);
  bool InflateToEnd(Share& share, size_t j, ::inflate_state& s, uint8_t* out,
                    size_t capacity, bool first);
  bool HandOver(size_t j, size_t& at);
  bool Wait(const std::atomic<int>& flag, int atLeast) const;
  void Fail() { m_failed.store(true, std::memory_order_release); }
  bool Failing() const {
    return m_failed.load(std::memory_order_acquire) || m_stop.load(std::memory_order_relaxed);
  }
  void Publish(uint64_t value) { m_progress.store(value, std::memory_order_release); }

  const std::span<const PngDataChunk> m_data;
  uint8_t* const m_out;
  const size_t m_size;
  const size_t m_shares;
  const size_t m_minShare;
  const uint8_t* m_stream = nullptr;  // the whole zlib stream
  size_t m_streamLength = 0;
  std::unique_ptr<uint8_t[]> m_gathered;  // the stream copied together, when in many chunks
  std::vector<size_t> m_chunkAt;          // where each chunk's data lands in it
  std::vector<std::unique_ptr<Share>> m_share;
  std::vector<std::thread> m_threads;
  std::function<void()> m_afterwards;
  std::unique_ptr<uint8_t[]> m_firstHistory;  // the last 32 KiB of share 0's output
  uint32_t m_adler = 1;                       // of the output handed over so far
  bool m_succeeded = false;
  std::atomic<int> m_gatheredShares{0};
  std::atomic<bool> m_failed{false};
  std::atomic<bool> m_stop{false};
  std::atomic<size_t> m_allowed{0};
  std::atomic<uint64_t> m_progress{0};
};

struct SpeculativeShare;

// The end of a zlib stream inflated on its own, beside an inflating of the
// rest from the stream's start (for two threads: the other one inflates
// most of the stream while the reader of the rows inflates its tail and
// unfilters the tail's rows, then the rest's).  It begins at the first
// block found from byte `from` of the stream (counted over the chunks'
// data), as a later share of a CParallelInflater does: its first bytes,
// which hang on the unknown history, are inflated again once the rest's
// output is known, with Mend().  The inflating of the rest proves the cut
// by ending cleanly at Bit(), closed by an empty final stored block.
class CStreamTail {
 public:
  // `data`: the stream's chunks (their CRCs are checked by the caller);
  // `size`: the most its output may hold.
  CStreamTail(std::span<const PngDataChunk> data, size_t from, size_t size);
  ~CStreamTail();
  CStreamTail(const CStreamTail&) = delete;
  CStreamTail& operator=(const CStreamTail&) = delete;

  enum State { kLooking, kFound, kInflated, kFailed };

  // Gathers the stream's bytes from `from` on, finds the block, and
  // inflates from there to the stream's end and its Adler-32; `between` is
  // called after each slice.  State() tells the inflating of the rest how
  // far it is, Bit() once found.  False when no block is found, the tail
  // is damaged or too long, or Stop() was called.
  bool Run(const std::function<void()>& between);
  void Stop() { m_stop.store(true, std::memory_order_relaxed); }

  State Now() const { return m_state.load(std::memory_order_acquire); }
  size_t From() const { return m_from; }
  uint64_t Bit() const;  // of the whole stream, once kFound

  // Once kInflated: Output() is the stream's output from Bit() on (its
  // first MendLength() bytes inflated with a made-up history) and Trailer()
  // the stream's Adler-32.  Mend() inflates those first bytes again with
  // the real history, the 32 KiB before Bit() in the output, to `out`.
  std::span<const uint8_t> Output() const;
  size_t MendLength() const;
  uint32_t Trailer() const;
  bool Mend(const uint8_t* history, uint8_t* out) const;
  // Found, then given up by its user: the inflating of the rest then fails.
  void Fail();

 private:
  const std::span<const PngDataChunk> m_data;
  const size_t m_from, m_size;
  HugePageMemory m_bytes;  // the stream from m_from on
  std::unique_ptr<SpeculativeShare> m_share;
  std::atomic<State> m_state{kLooking};
  std::atomic<bool> m_stop{false};
};

}  // namespace lumiro

#endif  // LUMIRO_IO_PARALLEL_INFLATE_H
