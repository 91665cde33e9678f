// line_reading.cc - laying out a page, cutting its lines, reading them and
// placing their characters on the page.
#include "engine/lines/line_reading.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "engine/adaptive/adaptive_classes.h"
#include "engine/adaptive/adaptive_read.h"
#include "image/grey_image.h"

namespace lumiro {
namespace {

// Turns a grey page into placed text: the page is binarised for layout only, while the lines are
// cut from the untouched grey levels, run through the network, decoded, and their characters
// boxed. Cutting, reading, decoding and placing meet in one helper, which both the plain line
// reading and the page result go through. Work on a line happens in the coordinates of the page as
// laid out, and boxes are turned back to the input page at the end. The network must be loaded
// before a line is read.
PageView ViewOf(const ImportedPage& page) {
  return PageView::Of(std::span<const uint8_t>(page.grey), page.height, page.width);
}

// The fixed level works across prints because CutLineImage has already stretched the line's paper
// to 255 and its darkest ink to 0 where the contrast allowed.
constexpr int kInkLevel = 128;  // a line image's ink: levels below this

bool IsInk(const LineImage& image, int r, int c) {
  return image.grey[static_cast<size_t>(r) * static_cast<size_t>(image.width) +
                    static_cast<size_t>(c)] < kInkLevel;
}

// The adaptive class of a line network class's text (-1: none).
int AdaptiveClassOfText(const std::string& text) {
  // Built on the first call and kept. emplace ignores a text already present, so of two classes
  // with the same text the lower index is returned.
  static const std::unordered_map<std::string, int> classes = [] {
    std::unordered_map<std::string, int> m;
    for (int j = 0; j < AdaptiveClassCount(); ++j) m.emplace(std::string(AdaptiveClassText(j)), j);
    return m;
  }();
  const auto it = classes.find(text);
  return it == classes.end() ? -1 : it->second;
}

}  // namespace

PageLayout LayOutLevels(const PageView& page, int threshold) {
  ImportedPage binary;
  binary.height = page.rows;
  binary.width = page.cols;
  binary.threshold = threshold;
  binary.grey.resize(static_cast<size_t>(page.rows) * static_cast<size_t>(page.cols));
  const size_t n = binary.grey.size();
  // The test below is strict, so the + 1 keeps a level equal to kSeparationThreshold as ink even
  // when the threshold passed in is lower.
  const int below = std::max(threshold, kSeparationThreshold + 1);
  for (size_t i = 0; i < n; ++i) {
    const int level = page.narrow.empty() ? page.wide[i] : page.narrow[i];
    binary.grey[i] = level < below ? 0 : 255;
  }
  return AnalysePage(ViewOf(binary));
}

PageLines LayOutPreparedPage(ImportedPage&& page) {
  PageLines out;
  // The move comes first: afterwards the levels and the threshold must both be read from out.grey,
  // since the parameter has been emptied.
  out.grey = std::move(page);
  out.layout = LayOutLevels(ViewOf(out.grey), out.grey.threshold);
  return out;
}

PageLines LayOutPageLines(GreyPage&& page) { return LayOutPreparedPage(PrepareGreyPage(std::move(page))); }

LineFrame FrameOf(const TextLine& line, double angle) {
  LineFrame f;
  f.box = line.box;
  f.baseline = line.baseline;
  f.slope = line.slope;
  f.xHeight = line.xHeight;
  f.angle = angle;
  return f;
}

// Lines that yield no image are dropped, so image i need not belong to layout line i.
std::vector<LineImage> CutLines(const PageLines& page, const LineImageShape& shape) {
  std::vector<LineImage> images;
  for (const TextLine& line : page.layout.lines) {
    LineImage image = CutLineImage(ViewOf(page.grey), FrameOf(line, page.layout.angle), shape);
    if (!image.Empty()) images.push_back(std::move(image));
  }
  return images;
}

// maxWidth is not taken from the network and keeps its default, so longer lines are still cut
// short there.
LineImageShape ShapeOf(const CLineNetwork& net) {
  LineImageShape shape;
  shape.height = net.Height();
  shape.xHeight = net.XHeight();
  shape.baselineRow = net.BaselineRow();
  shape.margin = net.Margin();
  return shape;
}

// Works in three passes: collect the characters other than spaces, choose a cut column between
// each pair of neighbours, then shrink each part to its ink. Every decoded class must be a valid
// index into `classes`, as it is not checked here.
std::vector<LineCharacter> PlaceCharacters(const DecodedLine& decoded, const LineImage& image,
                                           int columnsPerFrame,
                                           const std::vector<std::string>& classes,
                                           const PageLayout& layout) {
  std::vector<LineCharacter> out;
  if (image.Empty()) return out;
  // The characters other than spaces, each with the centre of its frames.
  std::vector<const DecodedCharacter*> marks;
  std::vector<double> centres;
  for (const DecodedCharacter& c : decoded.characters) {
    const std::string& text = classes[static_cast<size_t>(c.cls)];
    if (text == " ") {
      // A space becomes a flag on the character before it; a space ahead of the first character
      // has nothing to attach to and is dropped.
      if (!out.empty()) out.back().spaceAfter = true;
      continue;
    }
    LineCharacter ch;
    ch.text = text;
    ch.cls = c.cls;
    ch.runnerUp = c.runnerUp;
    ch.confidence = c.confidence;
    ch.runnerUpConfidence = c.runnerUpConfidence;
    out.push_back(std::move(ch));
    marks.push_back(&c);
    // The + 1 takes the far edge of the last frame: frames 3 to 4 at 4 columns each cover columns
    // 12 to 19, and the centre is 0.5 * 8 * 4 = 16.
    centres.push_back(0.5 * (c.firstFrame + c.lastFrame + 1) * columnsPerFrame);
  }
  if (out.empty()) return out;
  std::vector<int> ink(static_cast<size_t>(image.width), 0);
  for (int r = 0; r < image.height; ++r)
    for (int c = 0; c < image.width; ++c) ink[static_cast<size_t>(c)] += IsInk(image, r, c) ? 1 : 0;
  // Part k of the line: columns bounds[k] .. bounds[k + 1] - 1.
  std::vector<int> bounds(out.size() + 1);
  bounds.front() = 0;
  bounds.back() = image.width;
  for (size_t k = 1; k < out.size(); ++k) {
    const int from = std::clamp(static_cast<int>(std::floor(centres[k - 1])), 0, image.width - 1);
    // Using `from` as the lower limit keeps the search range at one column or more, even when the
    // clamped centres coincide.
    const int to = std::clamp(static_cast<int>(std::ceil(centres[k])), from, image.width - 1);
    int least = ink[static_cast<size_t>(from)];
    for (int c = from; c <= to; ++c) least = std::min(least, ink[static_cast<size_t>(c)]);
    int first = to, last = from;  // the first and last columns of the least ink
    for (int c = from; c <= to; ++c) {
      if (ink[static_cast<size_t>(c)] != least) continue;
      first = std::min(first, c);
      last = std::max(last, c);
    }
    // The cut goes to the middle of the least-ink span: columns 20 to 23 give (20 + 23 + 1) / 2 =
    // 22, the first column of the right-hand part. The max keeps the bounds in order so parts
    // never overlap; a part may then be empty and is handled by the fallback below.
    bounds[k] = std::max(bounds[k - 1], (first + last + 1) / 2);
  }
  for (size_t k = 0; k < out.size(); ++k) {
    int left = image.width, right = -1, top = image.height, bottom = -1;
    for (int c = bounds[k]; c < bounds[k + 1]; ++c) {
      if (ink[static_cast<size_t>(c)] == 0) continue;
      left = std::min(left, c);
      right = std::max(right, c);
      for (int r = 0; r < image.height; ++r) {
        if (!IsInk(image, r, c)) continue;
        top = std::min(top, r);
        bottom = std::max(bottom, r);
      }
    }
    if (right < 0) {
      // No ink of its own: its frames' columns, the line's x-height.
      const DecodedCharacter& c = *marks[k];
      left = std::clamp(c.firstFrame * columnsPerFrame, 0, image.width - 1);
      right = std::clamp((c.lastFrame + 1) * columnsPerFrame - 1, left, image.width - 1);
      // With baselineRow 25 and xHeight 12 the bottom is row 24 and the top row 13, which makes 12
      // rows standing on the baseline.
      bottom = std::clamp(static_cast<int>(std::lround(image.baselineRow)) - 1, 0, image.height - 1);
      top = std::clamp(bottom + 1 - static_cast<int>(std::lround(image.xHeight)), 0, bottom);
    }
    out[k].box = layout.ToPage(PageBoxOf(image, left, right, top, bottom));
  }
  return out;
}

namespace {

// How sure a decoded line is: the mean log-probability of its characters
// (-infinity for none).
double Sureness(const DecodedLine& line) {
  // Minus infinity loses to any reading that has characters, so an empty first reading is replaced
  // by any other that decodes to something.
  if (line.characters.empty()) return -std::numeric_limits<double>::infinity();
  double sum = 0.0;
  // The floor keeps the logarithm finite at zero confidence. Taking the mean lets readings of
  // different lengths be compared: 0.9 and 0.4 give about -0.51, the same as two characters at
  // 0.6.
  for (const DecodedCharacter& c : line.characters) sum += std::log(std::max(c.confidence, 1e-12));
  return sum / static_cast<double>(line.characters.size());
}

// Whether the layout could not measure the line's x-height from its own
// letters (they showed one height, or the page never showed both).
bool XHeightUncertain(const TextLine& line) {
  return line.oneHeight != 0.0 || !line.proportionsSeen;
}

// One layout line cut, read, decoded and placed; false when nothing could
// be cut.  A line whose x-height the layout could not measure is read at
// that x-height and at kOtherXHeights times it, and the surest reading is
// kept (a short line of one height, "views.", is often measured a quarter
// too high or low).
constexpr double kOtherXHeights[] = {0.67, 0.8, 1.25, 1.5};

bool ReadOneLine(const CLineNetwork& net, const PageView& page, const PageLayout& layout,
                 const TextLine& line, const LineReadOptions& options, LineReading& reading) {
  const LineImageShape shape = ShapeOf(net);
  const auto readAt = [&](double factor, LineImage& image, DecodedLine& decoded) {
    LineFrame frame = FrameOf(line, layout.angle);
    // A larger x-height shrinks the image: 20 page rows read as 12 give a scale of 0.6, and a
    // factor of 1.25 makes it 25 rows and 0.48.
    frame.xHeight *= factor;
    image = CutLineImage(page, frame, shape);
    if (image.Empty()) return false;
    const LineScores scores = net.Run(image.grey, image.width);
    decoded = options.decoder == LineDecoder::kBeam ? BeamSearch(scores, net.Classes(), options.beam)
                                                    : BestPath(scores, net.Classes());
    return true;
  };
  LineImage image;
  DecodedLine decoded;
  if (!readAt(1.0, image, decoded)) return false;
  if (options.otherXHeights && XHeightUncertain(line)) {
    double sure = Sureness(decoded);
    for (double factor : kOtherXHeights) {
      LineImage other;
      DecodedLine read;
      if (!readAt(factor, other, read)) continue;
      const double s = Sureness(read);
      // Strictly greater, so on a tie the earlier reading stays, beginning with the layout's own
      // x-height.
      if (s > sure) {
        sure = s;
        // Image and decoding must be replaced together, because the decoded frames are positions
        // in the columns of that very image.
        image = std::move(other);
        decoded = std::move(read);
      }
    }
  }
  reading.text = decoded.text;
  reading.box = layout.ToPage(line.box);
  reading.characters = PlaceCharacters(decoded, image, net.ColumnsPerFrame(), net.Classes(), layout);
  return true;
}

}  // namespace

std::vector<LineReading> ReadLaidOutLines(const CLineNetwork& net, const PageView& page,
                                          const PageLayout& layout, const LineReadOptions& options) {
  std::vector<LineReading> out;
  for (const TextLine& line : layout.lines) {
    LineReading reading;
    if (ReadOneLine(net, page, layout, line, options, reading)) out.push_back(std::move(reading));
  }
  return out;
}

std::vector<LineReading> ReadPageLines(const CLineNetwork& net, const PageLines& page,
                                       const LineReadOptions& options) {
  return ReadLaidOutLines(net, ViewOf(page.grey), page.layout, options);
}

PageResult ReadLines(const CLineNetwork& net, const PageView& page, int threshold,
                     CReadObserver* observer, const LineReadOptions& options) {
  PageResult result;
  const auto cancelled = [&] {
    if (observer == nullptr || !observer->Cancelled()) return false;
    // Lines already read are discarded, so a cancelled result carries no partial text. The status
    // is set before the reason is derived from the result.
    result = PageResult{};
    result.status = ReadStatus::kCancelled;
    result.reason = DescribeFailure(result);
    return true;
  };
  if (cancelled()) return result;
  const PageLayout layout = LayOutLevels(page, threshold);
  result.skipped = layout.skipped;
  result.adaptiveClasses = true;
  int line = 0, block = -1;
  for (const TextLine& l : layout.lines) {
    if (cancelled()) return result;
    LineReading reading;
    // A line that gives no characters is passed over before `line` advances, so line numbers stay
    // consecutive over the lines kept.
    if (!ReadOneLine(net, page, layout, l, options, reading) || reading.characters.empty()) continue;
    const std::vector<LineCharacter>& chars = reading.characters;
    result.lines.push_back(PageLineGeometry(layout, l));
    AddToBlocks(result, l, line, block);
    for (size_t k = 0; k < chars.size(); ++k) {
      const LineCharacter& ch = chars[k];
      CharacterResult c;
      c.text = ch.text;
      // The last character takes the line break even if a space was decoded after it.
      if (k + 1 == chars.size()) c.text += '\n';
      else if (ch.spaceAfter) c.text += ' ';
      // Only the first byte of the text goes here; c.text holds all of it.
      c.character = ch.text[0];
      c.box = ch.box;
      c.line = line;
      c.winner = std::max(0, AdaptiveClassOfText(ch.text));
      c.winnerValue = ch.confidence;
      // A runner-up of 0 or less counts as none, and the winner is repeated with value 0.
      if (ch.runnerUp > 0) {
        c.runnerUp = std::max(0, AdaptiveClassOfText(net.Classes()[static_cast<size_t>(ch.runnerUp)]));
        c.runnerUpValue = ch.runnerUpConfidence;
      } else {
        c.runnerUp = c.winner;
        c.runnerUpValue = 0.0;
      }
      result.characters.push_back(std::move(c));
    }
    ++line;
  }
  result.lineCount = line;
  return result;
}

}  // namespace lumiro
