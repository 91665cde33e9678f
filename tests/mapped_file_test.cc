// Guarded file mappings: the bytes as the file holds them; a file cut short
// while mapped reads as zeros from where it was cut, and says so; a SIGBUS
// that is not a guarded mapping's still does what it did before.
#include "io/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace lumiro {
namespace {

const size_t kPage = static_cast<size_t>(::sysconf(_SC_PAGESIZE));

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1 + i / 251);
  return bytes;
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// Maps `path` whole; the descriptor is closed at once, as DecodeFile does.
bool MapFile(const std::string& path, size_t size, CMappedFile& mapped) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = mapped.Map(fd, size);
  ::close(fd);
  return ok;
}

// Every byte read, as the decoders do, into a copy.
std::vector<uint8_t> ReadEvery(const CMappedFile& mapped) {
  const std::span<const uint8_t> bytes = mapped.Bytes();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(MappedFileTest, HoldsTheFilesBytes) {
  test::TempDir dir;
  for (const size_t size : {size_t{1}, kPage - 1, kPage, kPage + 1, 5 * kPage + 123}) {
    const std::string path = dir.File(std::to_string(size) + ".bin");
    const std::vector<uint8_t> bytes = Pattern(size);
    WriteAll(path, bytes);
    CMappedFile mapped;
    ASSERT_TRUE(MapFile(path, size, mapped)) << size;
    EXPECT_EQ(ReadEvery(mapped), bytes) << size;
    EXPECT_FALSE(mapped.Changed()) << size;
  }
  CMappedFile none;
  EXPECT_FALSE(none.Map(-1, 10));
  EXPECT_TRUE(none.Bytes().empty());
  EXPECT_FALSE(none.Changed());
}

TEST(MappedFileTest, AFileCutShortWhileMappedReadsAsZerosAndSaysSo) {
  test::TempDir dir;
  const size_t size = 4 * kPage + 100;
  const std::vector<uint8_t> bytes = Pattern(size);
  const std::string cut = dir.File("cut"), whole = dir.File("whole");
  WriteAll(cut, bytes);
  WriteAll(whole, bytes);
  CMappedFile cutShort, untouched;
  ASSERT_TRUE(MapFile(cut, size, cutShort));
  ASSERT_TRUE(MapFile(whole, size, untouched));
  const size_t kept = kPage + 10;
  ASSERT_EQ(::truncate(cut.c_str(), static_cast<off_t>(kept)), 0);

  const std::vector<uint8_t> read = ReadEvery(cutShort);  // no SIGBUS ends the test
  ASSERT_EQ(read.size(), size);
  EXPECT_TRUE(std::equal(read.begin(), read.begin() + kept, bytes.begin()));
  EXPECT_EQ(std::count(read.begin() + kept, read.end(), 0), static_cast<ptrdiff_t>(size - kept));
  EXPECT_TRUE(cutShort.Changed());

  EXPECT_EQ(ReadEvery(untouched), bytes);
  EXPECT_FALSE(untouched.Changed());

  // The guard outlives a cut mapping: one made afterwards is guarded too.
  WriteAll(cut, bytes);
  CMappedFile again;
  ASSERT_TRUE(MapFile(cut, size, again));
  ASSERT_EQ(::truncate(cut.c_str(), 0), 0);
  EXPECT_EQ(ReadEvery(again), std::vector<uint8_t>(size, 0));
  EXPECT_TRUE(again.Changed());
}

// In a fresh process each (the guard is installed once a process).
class MappedFileDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void OnBusExit(int) { ::_exit(42); }

// Maps a file of its own, then faults on a plain mapping of another file
// that was cut short: that fault is not the guard's to mend.
void FaultOutsideTheGuard(const std::string& dir) {
  const std::string guarded = dir + "/guarded", plain = dir + "/plain";
  const std::vector<uint8_t> bytes = Pattern(3 * kPage);
  WriteAll(guarded, bytes);
  WriteAll(plain, bytes);
  CMappedFile mapped;
  if (!MapFile(guarded, bytes.size(), mapped)) ::_exit(3);
  const int fd = ::open(plain.c_str(), O_RDONLY);
  void* raw = ::mmap(nullptr, bytes.size(), PROT_READ, MAP_PRIVATE, fd, 0);
  if (raw == MAP_FAILED || ::truncate(plain.c_str(), 0) != 0) ::_exit(3);
  volatile const uint8_t* p = static_cast<const uint8_t*>(raw);
  const uint8_t value = p[2 * kPage];
  ::_exit(value == 0 ? 4 : 5);  // reached only if the fault were swallowed
}

TEST_F(MappedFileDeathTest, AFaultElsewhereEndsTheProcessAsBefore) {
  test::TempDir dir;
  EXPECT_EXIT(
      {
        ::signal(SIGBUS, SIG_DFL);  // before: the default (a sanitizer's handler aside)
        FaultOutsideTheGuard(dir.path().string());
      },
      ::testing::KilledBySignal(SIGBUS), "");
}

TEST_F(MappedFileDeathTest, AFaultElsewhereGoesToTheHandlerThatWasThere) {
  test::TempDir dir;
  EXPECT_EXIT(
      {
        ::signal(SIGBUS, OnBusExit);
        FaultOutsideTheGuard(dir.path().string());
      },
      ::testing::ExitedWithCode(42), "");
}

TEST_F(MappedFileDeathTest, ASentSigbusStaysIgnoredWhenIgnoredBefore) {
  test::TempDir dir;
  EXPECT_EXIT(
      {
        ::signal(SIGBUS, SIG_IGN);
        const std::string path = dir.path().string() + "/file";
        WriteAll(path, Pattern(kPage));
        CMappedFile mapped;
        if (!MapFile(path, kPage, mapped)) ::_exit(3);
        ::raise(SIGBUS);
        ::_exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace lumiro
