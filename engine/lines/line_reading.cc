// line_reading.cc - laying out a page, cutting its lines and reading them.
#include "engine/lines/line_reading.h"

#include <algorithm>
#include <cmath>

#include "engine/lines/line_decoding.h"

namespace lumiro {
namespace {

PageView ViewOf(const ImportedPage& page) {
  return PageView::Of(std::span<const uint8_t>(page.grey), page.height, page.width);
}

}  // namespace

PageLines LayOutPageLines(GreyPage&& page) {
  PageLines out;
  out.grey = PrepareGreyPage(std::move(page));
  ImportedPage binary = out.grey;
  BinarisePage(binary);
  out.layout = AnalysePage(ViewOf(binary));
  return out;
}

LineFrame FrameOf(const TextLine& line, double angle) {
  LineFrame f;
  f.box = line.box;
  f.baseline = line.baseline;
  f.slope = line.slope;
  f.xHeight = line.xHeight;
  f.angle = angle;
  return f;
}

std::vector<LineImage> CutLines(const PageLines& page, const LineImageShape& shape) {
  std::vector<LineImage> images;
  for (const TextLine& line : page.layout.lines) {
    LineImage image = CutLineImage(ViewOf(page.grey), FrameOf(line, page.layout.angle), shape);
    if (!image.Empty()) images.push_back(std::move(image));
  }
  return images;
}

LineImageShape ShapeOf(const CLineNetwork& net) {
  LineImageShape shape;
  shape.height = net.Height();
  shape.xHeight = net.XHeight();
  shape.baselineRow = net.BaselineRow();
  shape.margin = net.Margin();
  return shape;
}

std::vector<LineReading> ReadPageLines(const CLineNetwork& net, const PageLines& page) {
  std::vector<LineReading> out;
  const LineImageShape shape = ShapeOf(net);
  const int perFrame = net.ColumnsPerFrame();
  for (const TextLine& line : page.layout.lines) {
    const LineImage image = CutLineImage(ViewOf(page.grey), FrameOf(line, page.layout.angle), shape);
    if (image.Empty()) continue;
    const DecodedLine decoded = BestPath(net.Run(image.grey, image.width), net.Classes());
    LineReading reading;
    reading.text = decoded.text;
    reading.box = page.layout.ToPage(line.box);
    for (const DecodedCharacter& c : decoded.characters) {
      LineCharacter ch;
      ch.text = net.Classes()[static_cast<size_t>(c.cls)];
      ch.confidence = c.confidence;
      // The frames' image columns, back on the page as laid out.
      const double from = image.left + c.firstFrame * perFrame / image.scale;
      const double to = image.left + (c.lastFrame + 1) * perFrame / image.scale;
      ComponentBox box = line.box;
      box.left = std::clamp(static_cast<int>(std::floor(from)), line.box.left, line.box.right);
      box.right = std::clamp(static_cast<int>(std::ceil(to)) - 1, box.left, line.box.right);
      ch.box = page.layout.ToPage(box);
      reading.characters.push_back(std::move(ch));
    }
    out.push_back(std::move(reading));
  }
  return out;
}

}  // namespace lumiro
