// page_reader.h - the Python module's reader: the engine core with its
// weights loaded once, reading the pages of a source.
//
// A reader never shows a message, prints nothing and never ends the process:
// a weights file it cannot load and a page it cannot read are thrown as
// failures with the file and the reason.  Reading changes nothing in the
// reader, so threads may read pages with one reader at once, each read giving
// what it gives alone (CRecognizer::Read).
#ifndef LUMIRO_PYTHON_PAGE_READER_H
#define LUMIRO_PYTHON_PAGE_READER_H

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/page_result.h"
#include "engine/recognizer.h"
#include "python/src/source_pages.h"

namespace lumiro::python {

// A page and what was read on it, or why it could not be read.
struct ReadPage {
  enum class Failure { kNone, kDecode, kRecognition };
  std::string name;   // as InputPage::name
  int number = 1;     // 1-based, within its source
  int width = 0;      // the input image's size in pixels (0 x 0: not decoded)
  int height = 0;
  int dpi = 0;        // as InputPage::dpi
  PageResult result;  // Ok(); empty for a page that failed
  std::string damage;  // as InputPage::damage: what was missing, or empty
  Failure failure = Failure::kNone;
  std::string reason;  // why the page failed, without its name
};

// A weights file that cannot be loaded, or a page that cannot be read.
// what() is "FILE: REASON".
class ReadFailure : public std::runtime_error {
 public:
  enum class Kind { kWeights, kRecognition };
  ReadFailure(Kind kind, std::string file, std::string reason)
      : std::runtime_error(file + ": " + reason),
        kind(kind), file(std::move(file)), reason(std::move(reason)) {}
  Kind kind;
  std::string file;
  std::string reason;
};

class CPageReader {
 public:
  // Loads the weights file; throws ReadFailure(kWeights) when it cannot.
  // `skipLarge`: components larger than any character are left out of the
  // text (ReadOptions::skipLarge) instead of failing the page.  `reading`:
  // the fixed rules or adaptive reading (ReadOptions::reading).
  CPageReader(const std::string& weightsPath, bool skipLarge, Reading reading = Reading::kExact);

  const std::string& WeightsPath() const { return m_weightsPath; }
  bool SkipLarge() const { return m_options.skipLarge; }
  Reading GetReading() const { return m_options.reading; }

  // Reads every page, in order, freeing each page's levels once read.  A
  // page that was not decoded (InputPage::failure) or cannot be read keeps
  // its place, with its failure and reason (and the character, when one
  // failed).  With `strict`, throws ReadFailure(kRecognition) naming the
  // first page that failed to be read when no page at all was read.
  std::vector<ReadPage> Read(std::vector<InputPage>&& pages, bool strict = true) const;
  // The same for the pages of a source (named `name`), decoded one at a
  // time as they are read (ForEachPage: throws DecodeFailure when none of
  // them can be decoded).
  std::vector<ReadPage> Read(CInputStream&& source, const std::string& name,
                             bool strict = true) const;

 private:
  // Reads `page` into `read`; true when it failed to be read.
  bool ReadOne(InputPage&& page, std::vector<ReadPage>& read, bool& anyRead) const;
  void Finish(const std::vector<ReadPage>& read, bool strict, bool anyRead) const;

  std::string m_weightsPath;
  ReadOptions m_options;
  CRecognizer m_recognizer;
};

}  // namespace lumiro::python

#endif  // LUMIRO_PYTHON_PAGE_READER_H
