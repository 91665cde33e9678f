// line_pack.h - a file of line images and their texts, which the line
// tools write and the training tool (tools/lines/train_lines.py) reads.
//
// Layout, every number unsigned 32-bit little-endian:
//   "LUMIRO-LINES\n" (13 bytes), version (1), image height, the shape's
//   x-height and baseline row times 1000, then per line: width, text length
//   in bytes, the UTF-8 text, height x width grey levels row by row (0 ink,
//   255 paper).  A line of width 0 is one in which nothing was found.
#ifndef LUMIRO_TOOLS_LINES_LINE_PACK_H
#define LUMIRO_TOOLS_LINES_LINE_PACK_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/lines/line_image.h"

namespace lumiro::lines {

inline constexpr char kLinePackMagic[] = "LUMIRO-LINES\n";
inline constexpr uint32_t kLinePackVersion = 1;

// Writes a pack to `path`.tmp and renames it to `path` on Close, so that a
// pack is never half-written under its name.
class CLinePackWriter {
 public:
  CLinePackWriter() = default;
  ~CLinePackWriter();
  CLinePackWriter(const CLinePackWriter&) = delete;
  CLinePackWriter& operator=(const CLinePackWriter&) = delete;

  // False with a message naming the file when it cannot be made.
  bool Open(const std::string& path, const LineImageShape& shape, std::string& error);
  // Requires an image of the shape's height, or an empty one.
  void Add(const LineImage& image, const std::string& text);
  int64_t Count() const { return m_count; }
  // Flushes and renames; false with a message when writing failed.
  bool Close(std::string& error);

 private:
  void Put(uint32_t v);
  std::FILE* m_file = nullptr;
  std::string m_path, m_temp;
  int m_height = 0;
  int64_t m_count = 0;
};

}  // namespace lumiro::lines

#endif  // LUMIRO_TOOLS_LINES_LINE_PACK_H
