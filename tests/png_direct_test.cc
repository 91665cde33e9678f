// png_direct_test.cc - PNG pages read without libpng give libpng's levels:
// every filter type and every pair of them, 1, 2, 4 and 8-bit grey, RGB and
// palettes, odd widths, image data in many chunks, streams of every zlib
// setting; the kinds left to libpng (interlaced, gamma, 16 bits, alpha) are
// refused here and still decoded; damaged files (a chunk's CRC, data cut
// short, a wrong checksum or window, an unknown filter) are refused here and
// get libpng's own result.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "io/decode.h"
#include "io/png_direct.h"
#include "io/png_jpeg_pages.h"

namespace lumiro {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kW = 37, kH = 23;  // odd sizes: partial bytes at low depths

struct PngKind {
  int colour = PNG_COLOR_TYPE_GRAY;
  int depth = 8;
  int filters = PNG_ALL_FILTERS;  // the writer chooses among these per row
  bool interlaced = false;
  bool gamma = false;
  size_t chunk = 8192;  // image data chunk size
  int width = kW, height = kH;
};

int Channels(int colour) {
  switch (colour) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

void Append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// A page of text-like ink with smooth shading and a little noise, so that
// every filter type wins on some row.
Bytes WritePng(const PngKind& s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, Append, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), s.depth, s.colour,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, s.filters);
  png_set_compression_buffer_size(png, s.chunk);
  if (s.gamma) png_set_gAMA(png, info, 1.0);
  if (s.colour == PNG_COLOR_TYPE_PALETTE) {
    // Dark to light, in colour: every entry has a luminance of its own kind.
    const int top = (1 << s.depth) - 1;
    std::vector<png_color> palette;
    for (int k = 0; k <= top; ++k) {
      palette.push_back({static_cast<png_byte>(k * 255 / top), static_cast<png_byte>((k * 37) % 256),
                         static_cast<png_byte>(255 - k * 200 / top)});
    }
    png_set_PLTE(png, info, palette.data(), top + 1);
  }
  png_write_info(png, info);
  const int channels = Channels(s.colour), bytesPerSample = s.depth == 16 ? 2 : 1;
  const size_t rowBytes = (static_cast<size_t>(s.width) * channels * s.depth + 7) / 8;
  std::vector<Bytes> rows(static_cast<size_t>(s.height), Bytes(rowBytes, 0));
  uint32_t noise = 12345;
  const int top = (1 << (s.depth > 8 ? 8 : s.depth)) - 1;
  for (int r = 0; r < s.height; ++r) {
    for (int c = 0; c < s.width; ++c) {
      for (int k = 0; k < channels; ++k) {
        noise = noise * 1103515245u + 12345u;
        const bool ink = ((r / 3 + c / 4) % 5 == 0) && k < 3;
        int v = ink ? 20 + static_cast<int>(noise >> 28) : 180 + (r * 2 + c + k * 17) % 70;
        v = v * top / 255;
        if (s.depth < 8) {
          const int perByte = 8 / s.depth, shift = 8 - s.depth * (c % perByte + 1);
          rows[r][c / perByte] |= static_cast<uint8_t>(v << shift);
        } else {
          const size_t at = (static_cast<size_t>(c) * channels + k) * bytesPerSample;
          rows[r][at] = static_cast<uint8_t>(v);
          if (bytesPerSample == 2) rows[r][at + 1] = static_cast<uint8_t>(noise >> 24);
        }
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (Bytes& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// What libpng's simplified reader gives: grey as grey, everything else as
// RGBA turned to luminance on white paper.
Bytes LibpngLevels(const Bytes& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) return {};
  const bool grey = (image.format & (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA)) == 0;
  if ((image.format & PNG_FORMAT_FLAG_LINEAR) != 0) {
    // 16 bits a sample: the samples as they stand (libpng's linear output,
    // alpha multiplied in), each level the high byte, colour on white.
    image.format = grey ? PNG_FORMAT_LINEAR_Y : PNG_FORMAT_LINEAR_RGB_ALPHA;
    std::vector<uint16_t> wide(PNG_IMAGE_SIZE(image) / 2);
    if (png_image_finish_read(&image, nullptr, wide.data(), 0, nullptr) == 0) return {};
    Bytes levels;
    for (size_t i = 0; i < wide.size(); i += grey ? 1 : 4) {
      if (grey) {
        levels.push_back(static_cast<uint8_t>(wide[i] >> 8));
        continue;
      }
      const unsigned paper = 65535u - wide[i + 3];
      const unsigned r = (wide[i] + paper) >> 8, g = (wide[i + 1] + paper) >> 8, b = (wide[i + 2] + paper) >> 8;
      levels.push_back(static_cast<uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000));
    }
    return levels;
  }
  image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
  Bytes pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  if (grey) return pixels;
  Bytes levels;
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const unsigned lum =
        (299 * pixels[i] + 587 * pixels[i + 1] + 114 * pixels[i + 2] + 500) / 1000;
    levels.push_back(static_cast<uint8_t>((lum * pixels[i + 3] + 255 * (255 - pixels[i + 3]) + 127) / 255));
  }
  return levels;
}

struct DirectCase {
  const char* name;
  PngKind kind;
};

class ReadDirectly : public testing::TestWithParam<DirectCase> {};

TEST_P(ReadDirectly, GivesLibpngsLevels) {
  const Bytes file = WritePng(GetParam().kind);
  ASSERT_FALSE(file.empty());
  const PngKind& kind = GetParam().kind;
  const Bytes expected = LibpngLevels(file);
  ASSERT_EQ(expected.size(), static_cast<size_t>(kind.width) * kind.height);
  std::array<uint64_t, 256> levels{};
  for (const uint8_t v : expected) ++levels[v];
  GreyPage page;
  page.name = "kept";
  ASSERT_TRUE(ReadPngDirectly(file, page));
  EXPECT_EQ(page.width, kind.width);
  EXPECT_EQ(page.height, kind.height);
  EXPECT_EQ(page.name, "kept");
  EXPECT_EQ(page.grey, expected);
  // The levels counted while decoding are the page's.
  ASSERT_TRUE(page.levels.has_value());
  EXPECT_EQ(*page.levels, levels);
}

// Pages of a scan's proportions: image data in small chunks (gathered before
// inflating) and in one chunk (inflated where it lies), grey in place, RGB
// in place, 4 bits expanded, and palette indices in place.
constexpr PngKind kLargeKinds[] = {
    {PNG_COLOR_TYPE_GRAY, 8, PNG_ALL_FILTERS, false, false, 8192, 1201, 1000},
    {PNG_COLOR_TYPE_GRAY, 8, PNG_ALL_FILTERS, false, false, 4 << 20, 1201, 1000},
    {PNG_COLOR_TYPE_RGB, 8, PNG_ALL_FILTERS, false, false, 32768, 700, 600},
    {PNG_COLOR_TYPE_GRAY, 4, PNG_ALL_FILTERS, false, false, 8192, 2001, 1050},
    {PNG_COLOR_TYPE_PALETTE, 8, PNG_ALL_FILTERS, false, false, 8192, 1201, 1000},
};

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReadDirectly,
    testing::Values(DirectCase{"grey8_none", {PNG_COLOR_TYPE_GRAY, 8, PNG_FILTER_NONE}},
                    DirectCase{"grey8_sub", {PNG_COLOR_TYPE_GRAY, 8, PNG_FILTER_SUB}},
                    DirectCase{"grey8_up", {PNG_COLOR_TYPE_GRAY, 8, PNG_FILTER_UP}},
                    DirectCase{"grey8_average", {PNG_COLOR_TYPE_GRAY, 8, PNG_FILTER_AVG}},
                    DirectCase{"grey8_paeth", {PNG_COLOR_TYPE_GRAY, 8, PNG_FILTER_PAETH}},
                    DirectCase{"grey8_mixed_in_many_chunks", {PNG_COLOR_TYPE_GRAY, 8, PNG_ALL_FILTERS, false, false, 64}},
                    DirectCase{"grey4_paeth", {PNG_COLOR_TYPE_GRAY, 4, PNG_FILTER_PAETH}},
                    DirectCase{"grey2_average", {PNG_COLOR_TYPE_GRAY, 2, PNG_FILTER_AVG}},
                    DirectCase{"grey1_mixed", {PNG_COLOR_TYPE_GRAY, 1, PNG_ALL_FILTERS}},
                    DirectCase{"rgb8_sub", {PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_SUB}},
                    DirectCase{"rgb8_paeth", {PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_PAETH}},
                    DirectCase{"rgb8_average", {PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_AVG}},
                    DirectCase{"palette8_mixed", {PNG_COLOR_TYPE_PALETTE, 8, PNG_ALL_FILTERS}},
                    DirectCase{"palette4_paeth", {PNG_COLOR_TYPE_PALETTE, 4, PNG_FILTER_PAETH}},
                    DirectCase{"palette2_average", {PNG_COLOR_TYPE_PALETTE, 2, PNG_FILTER_AVG}},
                    DirectCase{"palette1_mixed", {PNG_COLOR_TYPE_PALETTE, 1, PNG_ALL_FILTERS}},
                    DirectCase{"grey8_one_pixel_wide", {PNG_COLOR_TYPE_GRAY, 8, PNG_ALL_FILTERS, false, false, 8192, 1, 9}},
                    DirectCase{"palette2_three_wide_one_high", {PNG_COLOR_TYPE_PALETTE, 2, PNG_ALL_FILTERS, false, false, 8192, 3, 1}},
                    DirectCase{"large_grey8_in_small_chunks", kLargeKinds[0]},
                    DirectCase{"large_grey8_in_one_chunk", kLargeKinds[1]},
                    DirectCase{"large_rgb8", kLargeKinds[2]},
                    DirectCase{"large_grey4", kLargeKinds[3]},
                    DirectCase{"large_palette8", kLargeKinds[4]}),
    [](const auto& info) { return std::string(info.param.name); });

// Kinds this reader leaves alone: DecodePngPage still reads them, through
// libpng, with the same levels as libpng alone.
class LeftToLibpng : public testing::TestWithParam<DirectCase> {};

TEST_P(LeftToLibpng, RefusedHereAndDecodedThere) {
  const Bytes file = WritePng(GetParam().kind);
  ASSERT_FALSE(file.empty());
  GreyPage page;
  EXPECT_FALSE(ReadPngDirectly(file, page));
  EXPECT_EQ(page.width, 0);
  EXPECT_TRUE(page.grey.empty());
  std::string problem;
  ASSERT_EQ(DecodePngPage(file, int64_t{1} << 30, page, problem), DecodeStatus::kOk) << problem;
  EXPECT_EQ(page.grey, LibpngLevels(file));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LeftToLibpng,
    testing::Values(DirectCase{"interlaced", {PNG_COLOR_TYPE_GRAY, 8, PNG_ALL_FILTERS, true}},
                    DirectCase{"with_gamma", {PNG_COLOR_TYPE_GRAY, 8, PNG_ALL_FILTERS, false, true}},
                    DirectCase{"grey16", {PNG_COLOR_TYPE_GRAY, 16, PNG_ALL_FILTERS}},
                    DirectCase{"rgba16", {PNG_COLOR_TYPE_RGB_ALPHA, 16, PNG_ALL_FILTERS}},
                    DirectCase{"grey_alpha", {PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_ALL_FILTERS}},
                    DirectCase{"rgba", {PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_ALL_FILTERS}}),
    [](const auto& info) { return std::string(info.param.name); });

uint32_t U32(const Bytes& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

void PutU32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

void PutChunk(Bytes& b, const char* type, const Bytes& body) {
  PutU32(b, static_cast<uint32_t>(body.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  b.insert(b.end(), typed.begin(), typed.end());
  PutU32(b, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A 4 x 2 grey PNG whose second row carries filter type `filter`.
Bytes PngWithFilter(uint8_t filter) {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  PutU32(header, 4);
  PutU32(header, 2);
  header.insert(header.end(), {8, 0, 0, 0, 0});
  PutChunk(file, "IHDR", header);
  const Bytes raw = {0, 10, 20, 30, 40, filter, 1, 2, 3, 4};
  Bytes packed(compressBound(raw.size()));
  uLongf n = packed.size();
  compress(packed.data(), &n, raw.data(), raw.size());
  packed.resize(n);
  PutChunk(file, "IDAT", packed);
  PutChunk(file, "IEND", {});
  return file;
}

// Offset of the first chunk of `type`.
size_t ChunkAt(const Bytes& file, const char* type) {
  for (size_t at = 8; at + 8 <= file.size(); at += 12 + U32(file, at)) {
    if (std::memcmp(file.data() + at + 4, type, 4) == 0) return at;
  }
  return 0;
}

TEST(ReadDirectly, DamagedFilesAreLeftToLibpngsDiagnosis) {
  const Bytes good = WritePng({});
  const size_t data = ChunkAt(good, "IDAT");
  ASSERT_GT(data, 0u);
  Bytes badCrc = good;
  badCrc[data + 8 + 5] ^= 0x40;  // a byte of the image data, its CRC now wrong
  struct Damaged {
    const char* name;
    Bytes file;
  } cases[] = {{"crc", badCrc}, {"filter_5", PngWithFilter(5)}};
  for (const Damaged& d : cases) {
    SCOPED_TRACE(d.name);
    GreyPage page;
    EXPECT_FALSE(ReadPngDirectly(d.file, page));
    EXPECT_TRUE(page.grey.empty());
  }
  // The same damage through the decoder: refused as corrupt with libpng's
  // words, as before this reader existed.
  GreyPage page;
  std::string problem;
  EXPECT_EQ(DecodePngPage(badCrc, int64_t{1} << 30, page, problem), DecodeStatus::kCorrupt);
  EXPECT_NE(problem.find("cannot be decoded as PNG"), std::string::npos) << problem;
  // Known filters on a hand-made file, for contrast: Paeth, whose prior
  // row is 10 20 30 40, adds it to 1 2 3 4.
  ASSERT_TRUE(ReadPngDirectly(PngWithFilter(4), page));
  EXPECT_EQ(page.grey, (Bytes{10, 20, 30, 40, 11, 22, 33, 44}));
}

// A grey page of `w` x `h` whose rows carry, in turn, every filter type
// (the filtered bytes are noise: any bytes unfilter to some page), its zlib
// stream changed by `damage` and cut into IDAT chunks of `chunk` bytes.
Bytes HandMadePng(uint32_t w, uint32_t h, const std::function<void(Bytes& raw, Bytes& stream)>& damage,
                  size_t chunk = 8192) {
  Bytes raw;
  uint32_t noise = 7;
  for (uint32_t r = 0; r < h; ++r) {
    raw.push_back(static_cast<uint8_t>(r % 5));
    for (uint32_t c = 0; c < w; ++c) {
      noise = noise * 1103515245u + 12345u;
      raw.push_back(static_cast<uint8_t>(noise >> 27));  // small steps, so that it compresses
    }
  }
  Bytes stream;
  Bytes scratch = raw;
  damage(scratch, stream);  // may change the rows before they are compressed
  if (stream.empty()) {
    stream.resize(compressBound(static_cast<uLong>(scratch.size())));
    uLongf n = stream.size();
    compress(stream.data(), &n, scratch.data(), static_cast<uLong>(scratch.size()));
    stream.resize(n);
    damage(scratch, stream);  // and the stream after
  }
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  PutU32(header, w);
  PutU32(header, h);
  header.insert(header.end(), {8, 0, 0, 0, 0});
  PutChunk(file, "IHDR", header);
  for (size_t at = 0; at < stream.size(); at += chunk) {
    PutChunk(file, "IDAT", Bytes(stream.begin() + static_cast<long>(at),
                                 stream.begin() + static_cast<long>(std::min(at + chunk, stream.size()))));
  }
  PutChunk(file, "IEND", {});
  return file;
}

// Rows of one byte a pixel are undone two at a time (the second a byte
// behind the first), a last odd row alone: every ordered pair of the five
// filters, a Paeth pair at the top (no row above) and an Average row alone
// at the bottom, on bytes of the whole range (sums that wrap, Paeth's
// distances at their extremes), must come out as libpng gives them.
TEST(ReadDirectly, EveryPairOfFiltersUndoneAsLibpngDoes) {
  std::vector<uint8_t> filters = {4, 4};
  for (uint8_t first = 0; first <= 4; ++first) {
    for (uint8_t second = 0; second <= 4; ++second) filters.insert(filters.end(), {first, second});
  }
  filters.push_back(3);
  const uint32_t w = 301, h = static_cast<uint32_t>(filters.size());
  const Bytes file = HandMadePng(w, h, [&](Bytes& raw, Bytes& stream) {
    if (!stream.empty()) return;
    uint32_t noise = 3;
    for (size_t i = 0; i < raw.size(); ++i) {
      noise = noise * 1103515245u + 12345u;
      raw[i] = static_cast<uint8_t>(noise >> 24);
    }
    for (uint32_t r = 0; r < h; ++r) raw[r * (w + 1)] = filters[r];
  });
  GreyPage page;
  ASSERT_TRUE(ReadPngDirectly(file, page));
  const Bytes expected = LibpngLevels(file);
  EXPECT_EQ(page.grey, expected);
  std::array<uint64_t, 256> levels{};
  for (const uint8_t v : expected) ++levels[v];
  ASSERT_TRUE(page.levels.has_value());
  EXPECT_EQ(*page.levels, levels);  // every row counted once, in a pair or alone
}

// `raw` deflated into a zlib stream with the given settings.
Bytes Deflate(const Bytes& raw, int level, int strategy, int windowBits = 15, int memLevel = 8) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, memLevel, strategy), Z_OK);
  Bytes out(deflateBound(&z, static_cast<uLong>(raw.size())) + 64);
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Streams as writers make them (stored blocks, fixed codes, every level, a
// small window, zlib's strategies), in small chunks and in one: each
// inflates to libpng's levels.
TEST(ReadDirectly, StreamsOfEveryWritersSettings) {
  constexpr uint32_t w = 640, h = 200;
  struct Settings {
    const char* name;
    int level, strategy, windowBits;
  } cases[] = {{"stored", 0, Z_DEFAULT_STRATEGY, 15},  {"fastest", 1, Z_DEFAULT_STRATEGY, 15},
               {"default", 6, Z_DEFAULT_STRATEGY, 15}, {"best", 9, Z_DEFAULT_STRATEGY, 15},
               {"filtered", 6, Z_FILTERED, 15},        {"huffman_only", 6, Z_HUFFMAN_ONLY, 15},
               {"rle", 6, Z_RLE, 15},                  {"fixed_codes", 6, Z_FIXED, 15},
               {"window_512_bytes", 9, Z_DEFAULT_STRATEGY, 9}};
  for (const Settings& c : cases) {
    for (const size_t chunk : {size_t{4096}, size_t{1} << 30}) {
      SCOPED_TRACE(std::string(c.name) + (chunk == 4096 ? " in small chunks" : " in one chunk"));
      const Bytes file = HandMadePng(w, h, [&](Bytes& raw, Bytes& stream) {
        if (stream.empty()) stream = Deflate(raw, c.level, c.strategy, c.windowBits);
      }, chunk);
      GreyPage page;
      ASSERT_TRUE(ReadPngDirectly(file, page));
      EXPECT_EQ(page.grey, LibpngLevels(file));
    }
  }
}

// A colour-mapped page whose index is past its palette's entries (libpng
// writes none such), and palettes that do not fit the page: refused here,
// and DecodePngPage gives what libpng alone makes of them.
TEST(ReadDirectly, PalettesThatDoNotFitAreLeftToLibpng) {
  const auto page = [](uint8_t depth, const Bytes& palette, uint8_t index, bool paletteAfterData) {
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    PutU32(header, 8);
    PutU32(header, 2);
    header.insert(header.end(), {depth, 3, 0, 0, 0});
    PutChunk(file, "IHDR", header);
    if (!paletteAfterData) PutChunk(file, "PLTE", palette);
    Bytes raw;
    const size_t rowBytes = (8 * size_t{depth} + 7) / 8;
    for (int r = 0; r < 2; ++r) {
      raw.push_back(0);  // filter None
      for (size_t c = 0; c < rowBytes; ++c) raw.push_back(c == 0 && r == 1 ? index : 0);
    }
    Bytes stream(compressBound(static_cast<uLong>(raw.size())));
    uLongf n = stream.size();
    compress(stream.data(), &n, raw.data(), static_cast<uLong>(raw.size()));
    stream.resize(n);
    PutChunk(file, "IDAT", stream);
    if (paletteAfterData) PutChunk(file, "PLTE", palette);
    PutChunk(file, "IEND", {});
    return file;
  };
  const Bytes four = {0, 0, 0, 80, 80, 80, 160, 160, 160, 255, 255, 255};
  Bytes seventeen;
  for (int k = 0; k < 17; ++k) seventeen.insert(seventeen.end(), {uint8_t(k * 15), uint8_t(k), uint8_t(255 - k)});
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"index_past_the_entries", page(8, four, 9, false)},
      {"more_entries_than_4_bits_index", page(4, seventeen, 1, false)},
      {"palette_after_the_data", page(8, four, 1, true)},
      {"empty_palette", page(8, {}, 1, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GreyPage direct;
    EXPECT_FALSE(ReadPngDirectly(c.file, direct));
    EXPECT_TRUE(direct.grey.empty());
    GreyPage decoded;
    std::string problem;
    const Bytes expected = LibpngLevels(c.file);
    const DecodeStatus status = DecodePngPage(c.file, int64_t{1} << 30, decoded, problem);
    if (expected.empty()) {
      EXPECT_EQ(status, DecodeStatus::kCorrupt);
    } else {
      ASSERT_EQ(status, DecodeStatus::kOk) << problem;
      EXPECT_EQ(decoded.grey, expected);
    }
  }
}

// Damage found in the stream or in the rows: refused here, and DecodePngPage
// gives what libpng alone makes of the file (a refusal, or its levels).
TEST(ReadDirectly, DamageFoundWhileInflatingOrUndoing) {
  constexpr uint32_t w = 1100, h = 1000;
  const auto nothing = [](Bytes&, Bytes&) {};
  const Bytes good = HandMadePng(w, h, nothing);
  {
    GreyPage page;
    ASSERT_TRUE(ReadPngDirectly(good, page));
    EXPECT_EQ(page.grey, LibpngLevels(good));
  }
  const auto once = [](auto change) {
    return [change, done = false](Bytes& raw, Bytes& stream) mutable {
      if (stream.empty() || done) return;
      change(raw, stream);
      done = true;
    };
  };
  const auto header = [](uint8_t cmf, uint8_t flags) {
    return [cmf, flags](Bytes&, Bytes& s) {
      s[0] = cmf;
      s[1] = flags;
      while (((unsigned{s[0]} << 8) | s[1]) % 31 != 0) ++s[1];  // FCHECK right
    };
  };
  Bytes lateCrc = good;
  lateCrc[ChunkAt(lateCrc, "IEND") - 1] ^= 1;  // the last IDAT chunk's CRC
  struct Damaged {
    const char* name;
    Bytes file;
  } cases[] = {
      {"checksum", HandMadePng(w, h, once([](Bytes&, Bytes& s) { s.back() ^= 0x10; }))},
      {"a_byte_more", HandMadePng(w, h, [](Bytes& raw, Bytes& s) { if (s.empty()) raw.push_back(0); })},
      {"a_row_short", HandMadePng(w, h, [](Bytes& raw, Bytes& s) { if (s.empty()) raw.resize(raw.size() - w - 1); })},
      {"stream_cut", HandMadePng(w, h, once([](Bytes&, Bytes& s) { s.resize(s.size() * 2 / 3); }))},
      {"trailer_cut", HandMadePng(w, h, once([](Bytes&, Bytes& s) { s.resize(s.size() - 2); }))},
      {"bytes_after_the_stream", HandMadePng(w, h, once([](Bytes&, Bytes& s) { s.push_back(0); s.push_back(0); }))},
      {"window_of_64_KiB", HandMadePng(w, h, once(header(0x88, 0)))},
      {"preset_dictionary", HandMadePng(w, h, once(header(0x78, 0x20)))},
      {"filter_9_on_row_700", HandMadePng(w, h, [](Bytes& raw, Bytes& s) { if (s.empty()) raw[700 * (w + 1)] = 9; })},
      {"filter_5_on_row_701", HandMadePng(w, h, [](Bytes& raw, Bytes& s) { if (s.empty()) raw[701 * (w + 1)] = 5; })},
      {"late_chunk_crc", lateCrc},
  };
  for (const Damaged& d : cases) {
    SCOPED_TRACE(d.name);
    GreyPage page;
    EXPECT_FALSE(ReadPngDirectly(d.file, page));
    EXPECT_EQ(page.width, 0);
    EXPECT_TRUE(page.grey.empty());
    EXPECT_FALSE(page.levels.has_value());
    const Bytes expected = LibpngLevels(d.file);
    std::string problem;
    const DecodeStatus status = DecodePngPage(d.file, int64_t{1} << 30, page, problem);
    if (expected.empty()) {
      EXPECT_EQ(status, DecodeStatus::kCorrupt);
      EXPECT_NE(problem.find("cannot be decoded as PNG"), std::string::npos) << problem;
    } else {
      ASSERT_EQ(status, DecodeStatus::kOk) << problem;
      EXPECT_EQ(page.grey, expected);
    }
  }
}

// A file cut short inside its image data is read in part: the rows it holds
// whole are the whole file's, the others white, the levels counted so, and
// the page says what is missing.  A file that only lacks its end keeps
// every row.  Cut before a whole row, it is libpng's, which refuses it.
TEST(ReadDirectly, AFileCutShortIsReadInPart) {
  {
    // Noise in chunks of 500 bytes, so that cuts fall before and inside one.
    const Bytes good = HandMadePng(300, 200, [](Bytes&, Bytes&) {}, 500);
    GreyPage whole;
    ASSERT_TRUE(ReadPngDirectly(good, whole));
    EXPECT_TRUE(whole.damage.empty());
    const size_t start = ChunkAt(good, "IDAT"), end = ChunkAt(good, "IEND");
    ASSERT_GT(end - start, 1500u);
    for (const size_t at : {start + (end - start) / 3, start + (end - start) * 2 / 3 + 5, end}) {
      SCOPED_TRACE(at);
      const Bytes cut(good.begin(), good.begin() + static_cast<long>(at));
      GreyPage page;
      ASSERT_TRUE(ReadPngDirectly(cut, page));
      ASSERT_EQ(page.width, whole.width);
      ASSERT_EQ(page.height, whole.height);
      const size_t w = static_cast<size_t>(page.width);
      size_t kept = 0;  // rows equal to the whole file's
      while (kept < static_cast<size_t>(page.height) &&
             std::equal(page.grey.begin() + kept * w, page.grey.begin() + (kept + 1) * w,
                        whole.grey.begin() + kept * w))
        ++kept;
      ASSERT_GT(kept, 0u);
      EXPECT_TRUE(std::all_of(page.grey.begin() + kept * w, page.grey.end(), [](uint8_t v) { return v == 255; }));
      if (at == end) {
        EXPECT_EQ(kept, static_cast<size_t>(page.height));
        EXPECT_EQ(page.damage, "the PNG file ends early, after its image data");
      } else {
        EXPECT_LT(kept, static_cast<size_t>(page.height));
        EXPECT_NE(page.damage.find("the PNG data ends early: rows "), std::string::npos) << page.damage;
      }
      std::array<uint64_t, 256> counted{};
      for (const uint8_t v : page.grey) ++counted[v];
      ASSERT_TRUE(page.levels.has_value());
      EXPECT_EQ(*page.levels, counted);
    }
  }
  const Bytes good = WritePng({});
  const Bytes early(good.begin(), good.begin() + static_cast<long>(ChunkAt(good, "IDAT") + 12));
  GreyPage page;
  EXPECT_FALSE(ReadPngDirectly(early, page));
  std::string problem;
  EXPECT_EQ(DecodePngPage(early, int64_t{1} << 30, page, problem), DecodeStatus::kCorrupt);
}

// `file` with its IHDR claiming w x h, its CRC made right.
Bytes Claiming(Bytes file, uint32_t w, uint32_t h) {
  for (int k = 0; k < 4; ++k) {
    file[16 + k] = static_cast<uint8_t>(w >> (24 - 8 * k));
    file[20 + k] = static_cast<uint8_t>(h >> (24 - 8 * k));
  }
  const uint32_t crc = static_cast<uint32_t>(crc32(0, file.data() + 12, 17));
  for (int k = 0; k < 4; ++k) file[29 + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
  return file;
}

// A header claiming more than the bound is refused here, before anything
// is allocated (RGB of 2^31 - 1 squared would ask for more than a vector
// can hold), whatever the caller checked.
TEST(PngDirect, AHeaderBeyondTheBoundIsRefusedBeforeAllocating) {
  for (const int colour : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB}) {
    PngKind kind;
    kind.colour = colour;
    const Bytes good = WritePng(kind);
    for (const auto& [w, h] : {std::pair{0x7fffffffu, 0x7fffffffu}, std::pair{8193u, 8192u}}) {
      GreyPage page;
      EXPECT_FALSE(ReadPngDirectly(Claiming(good, w, h), page)) << w << " x " << h;
      EXPECT_TRUE(page.grey.empty());
    }
    GreyPage page;
    EXPECT_FALSE(ReadPngDirectly(good, page, kW * kH - 1));  // a bound of the caller's
    EXPECT_TRUE(ReadPngDirectly(good, page));
  }
}

}  // namespace
}  // namespace lumiro
