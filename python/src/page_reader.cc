// page_reader.cc - pages through the engine core, failures as exceptions.
#include "python/src/page_reader.h"

#include "image/page_view.h"

namespace lumiro::python {
namespace {

// The reason of a failed read: the engine's message, with the character it
// concerns when the message does not say, and what avoids a component too
// large to be a character.
std::string FailureReason(const PageResult& result) {
  std::string reason = DescribeFailure(result);
  // Other failures concern no single character, so the engine's message stands alone.
  if (result.status != ReadStatus::kCharacterFailed) return reason;
  if (result.step == CharacterStep::kTooBig)
    return reason + " (larger than any character; a reader with skip_large=True leaves such "
                    "components out)";
  return "character " + std::to_string(result.character) + ": " + reason;
}

}  // namespace

// A failed load throws out of the constructor, so no reader exists without its weights.
CPageReader::CPageReader(const std::string& weightsPath, bool skipLarge, Reading reading)
    : m_weightsPath(weightsPath) {
  m_options.skipLarge = skipLarge;
  m_options.reading = reading;
  std::string error;
  WeightsFault fault = WeightsFault::kNone;
  if (m_recognizer.LoadWeightsFor(reading, weightsPath, &error, &fault) != 0)
    throw ReadFailure(ReadFailure::Kind::kWeights, weightsPath, error);
}

// Appends exactly one entry per page, failed or not, so results keep the pages' order. A page that
// failed to decode returns false: true is kept for a failed recognition.
bool CPageReader::ReadOne(InputPage&& page, std::vector<ReadPage>& read, bool& anyRead) const {
  ReadPage out{std::move(page.name), page.number, page.width, page.height, page.dpi, {},
               std::move(page.damage)};
  if (!page.failure.empty()) {
    out.failure = ReadPage::Failure::kDecode;
    out.reason = std::move(page.failure);
    read.push_back(std::move(out));
    return false;
  }
  const ImportedPage& image = page.image;
  // The view is made over the grey levels held in `page`, so they must stay in place until the
  // recognizer returns.
  const PageView view =
      PageView::Of(std::span<const uint8_t>(image.grey), image.height, image.width);
  PageResult result = m_recognizer.Read(view, image.threshold, nullptr, m_options);
  page.image.grey = {};
  const bool failed = !result.Ok();
  if (!failed) {
    out.result = std::move(result);
    // Set by any successful result, even one without text; it is never cleared, so one good page
    // keeps Finish from throwing.
    anyRead = true;
  } else {
    out.failure = ReadPage::Failure::kRecognition;
    out.reason = FailureReason(result);
  }
  read.push_back(std::move(out));
  return failed;
}

void CPageReader::Finish(const std::vector<ReadPage>& read, bool strict, bool anyRead) const {
  if (!strict || anyRead) return;
  // Decode failures are passed over: with page 1 undecodable and page 2 unrecognised, page 2 is
  // named. If all failed to decode, nothing is thrown here.
  for (const ReadPage& page : read) {
    if (page.failure == ReadPage::Failure::kRecognition)
      throw ReadFailure(ReadFailure::Kind::kRecognition, page.name, page.reason);
  }
}

std::vector<ReadPage> CPageReader::Read(std::vector<InputPage>&& pages, bool strict) const {
  std::vector<ReadPage> read;
  read.reserve(pages.size());
  bool anyRead = false;
  for (InputPage& page : pages) ReadOne(std::move(page), read, anyRead);
  Finish(read, strict, anyRead);
  return read;
}

std::vector<ReadPage> CPageReader::Read(CInputStream&& source, const std::string& name,
                                        bool strict) const {
  std::vector<ReadPage> read;
  read.reserve(static_cast<size_t>(source.Count()));
  bool anyRead = false;
  // When no page decodes, this throws before Finish runs and the collected entries are lost. A
  // source of zero pages gives an empty result.
  ForEachPage(source, name, [&](InputPage&& page) { ReadOne(std::move(page), read, anyRead); });
  Finish(read, strict, anyRead);
  return read;
}

}  // namespace lumiro::python
