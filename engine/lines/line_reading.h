// line_reading.h - a page's lines cut and read by the line network: the
// line reading (Reading::kLines).
//
// A page is imported as a scan is (its grey levels enlarged to multiples of
// 16, its threshold), laid out on its binarised levels (AnalysePage: the
// turn, the blocks, the lines and their models), and each line cut from
// the grey levels by CutLineImage in the shape the network was trained
// with.  The network's per-frame scores are decoded (line_decoding.h: by
// beam search with the lexicon, or by best path).
//
// Each character is placed from the alignment and refined to its ink, in
// the line image: the line is split between two neighbouring characters at
// the column of least ink between the centres of their frames, and each
// character's box is the ink (levels below 128) within its part, taken
// back to the page (PageBoxOf, then the layout's turn); a character whose
// part holds no ink keeps its frames' columns and the line's x-height.
#ifndef LUMIRO_ENGINE_LINES_LINE_READING_H
#define LUMIRO_ENGINE_LINES_LINE_READING_H

#include <string>
#include <vector>

#include "engine/adaptive/page_layout.h"
#include "engine/core/page_result.h"
#include "engine/core/read_options.h"
#include "engine/lines/line_decoding.h"
#include "engine/lines/line_image.h"
#include "image/page_view.h"
#include "io/grey_page.h"
#include "nn/line_network.h"

namespace lumiro {

struct PageLines {
  ImportedPage grey;  // the imported page, not binarised
  PageLayout layout;  // its lines, from its binarised levels
};

// Imports and lays out the page.  Never fails: a page without text has no
// lines.
PageLines LayOutPageLines(GreyPage&& page);
// The same for a page already imported (PrepareGreyPage), not binarised.
PageLines LayOutPreparedPage(ImportedPage&& page);
// The layout of a page's levels as they stand (ink: levels below
// `threshold`, as BinarisePage makes it, and kSeparationThreshold's ink
// whatever the threshold, so that a page already binarised, such as a
// text image file's, keeps its ink).
PageLayout LayOutLevels(const PageView& page, int threshold);

// A layout line's frame (its coordinates are those of the page as laid out).
LineFrame FrameOf(const TextLine& line, double angle);

// Every line of the page cut in the shape (empty images left out).
std::vector<LineImage> CutLines(const PageLines& page, const LineImageShape& shape);

// The shape of the line images the network reads.
LineImageShape ShapeOf(const CLineNetwork& net);

enum class LineDecoder { kBeam, kBestPath };

struct LineReadOptions {
  LineDecoder decoder = LineDecoder::kBeam;
  BeamOptions beam;
  // A line whose x-height the layout could not measure from its own
  // letters is read at other x-heights too, the surest reading kept.
  bool otherXHeights = true;
};

struct LineCharacter {
  std::string text;    // a class's text, never a space
  bool spaceAfter = false;
  ComponentBox box;    // the input page's rows and columns, refined to the ink
  int cls = 0, runnerUp = 0;  // the network's classes
  double confidence = 0.0, runnerUpConfidence = 0.0;
};

struct LineReading {
  std::string text;
  ComponentBox box;  // the line's box on the page
  std::vector<LineCharacter> characters;
};

// A decoded line's characters placed on the page (see above).
std::vector<LineCharacter> PlaceCharacters(const DecodedLine& decoded, const LineImage& image,
                                           int columnsPerFrame,
                                           const std::vector<std::string>& classes,
                                           const PageLayout& layout);

// Reads every line of the page with the network, in the layout's reading
// order.  Requires net.Loaded().
std::vector<LineReading> ReadPageLines(const CLineNetwork& net, const PageLines& page,
                                       const LineReadOptions& options = {});
// The same for a page's levels as they stand, lines cut from `page`, laid
// out on `layout`.
std::vector<LineReading> ReadLaidOutLines(const CLineNetwork& net, const PageView& page,
                                          const PageLayout& layout,
                                          const LineReadOptions& options = {});

// The line reading of a page (grey levels, ink as LayOutLevels takes it) as the
// other readings give theirs: each character with its written text (the
// space or line break after it), its box, line, the adaptive classes
// (engine/adaptive/adaptive_classes.h) of its class and runner-up with
// their probabilities; the lines' models, blocks and paragraphs; components larger than the
// text in `skipped`.  Never fails on the page's content; the observer is
// asked for cancellation between lines.  Requires net.Loaded().
PageResult ReadLines(const CLineNetwork& net, const PageView& page, int threshold,
                     CReadObserver* observer = nullptr, const LineReadOptions& options = {});

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_LINES_LINE_READING_H
