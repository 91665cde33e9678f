// line_samples.h - training and measuring lines for the line reader.
//
// Training lines are rendered by the training tools' page renderer
// (tools/training/page_renderer.h) as small pages of a few lines, in
// Times-like faces in regular, bold, italic and bold italic and in serif
// faces of other designs, 8 to 24 points at 150 to 600 dpi, some words or
// lines in small capitals, some pages set so close that letters touch, with
// the scan effects adaptive training draws (PlanAdaptivePage: thickened and
// thinned strokes, breaks, blur, speckle, uneven and grey paper,
// black-and-white splits) and, on some pages, a slight turn.  Every page
// goes through the import a scanned page takes and the engine's layout
// (AnalysePage on the binarised page); each line the layout found that
// matches one line of the text is cut from the grey page by CutLineImage,
// the function recognition uses, and its truth is the text as set.  Pages
// whose layout does not find exactly the lines set are passed over.
//
// The texts: the project's training prose and Debian's licence texts,
// with the adaptive corpus's drills (tools/training/training_corpus.h),
// and lines generated from Debian's word lists with numbers, dates, amounts
// and punctuation; each training line is a run of one to twelve words of
// one of them.  Liberation Serif and the evaluation texts are never used.
#ifndef LUMIRO_TOOLS_LINES_LINE_SAMPLES_H
#define LUMIRO_TOOLS_LINES_LINE_SAMPLES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/lines/line_image.h"
#include "io/grey_page.h"

namespace lumiro::lines {

// A line image and its truth (UTF-8, single spaces, none at the ends).
struct LineSample {
  LineImage image;
  std::string text;
};

// The faces training lines are set in (Liberation Serif never), those of
// them installed.
std::vector<std::string> TrainingFontPaths();

// The text lines training lines are drawn from: the prose of the .txt files
// in `textDir`, the licence texts of `licenceDir` and generated lines of
// the words in `wordList` (paths that do not exist are passed over).  False
// with a message when no text at all could be read.
bool BuildLineTexts(const std::string& textDir, const std::string& licenceDir,
                    const std::string& wordList, uint64_t seed, std::vector<std::string>& lines,
                    std::string& error);

struct RenderOptions {
  std::vector<std::string> fontPaths;
  int pages = 100;
  int linesPerPage = 5;
  double minSize = 8.0, maxSize = 24.0;
  std::vector<int> dpis{150, 200, 240, 300, 300, 300, 400, 600};
  double smallCapitalPages = 0.2;
  double turnedPages = 0.25;  // pages turned up to 1.5 degrees (the layout straightens them)
  uint64_t seed = 1;
  int threads = 1;
  LineImageShape shape;
};

struct RenderStats {
  int pages = 0, skippedPages = 0;
};

// Renders options.pages pages of `texts` and hands every line sample to
// `sink` in page order, whatever the thread count (page p depends only on
// the texts, the options and p).  False with a message when a font cannot be
// opened or there is no text.
bool RenderLineSamples(const std::vector<std::string>& texts, const RenderOptions& options,
                       const std::function<void(LineSample&&)>& sink, RenderStats& stats,
                       std::string& error);

// The lines of one scanned page (or line image) as recognition would cut
// them: framed with `pad` paper pixels, imported, laid out on its binarised
// levels, each line cut from the grey levels.  With `oneLine` the page is
// taken for a single line: the lines found are joined into one (the union of
// their boxes, the model of the widest).  No lines: an empty result.
std::vector<LineImage> CutPageLines(const GreyPage& page, int pad, bool oneLine,
                                    const LineImageShape& shape);

}  // namespace lumiro::lines

#endif  // LUMIRO_TOOLS_LINES_LINE_SAMPLES_H
