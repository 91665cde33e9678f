// recognizer.cc - reading a page: separation, every character through the
// per-character road and the network, the size rules, the writing pass.
#include "engine/recognizer.h"

#include <array>
#include <vector>

#include "engine/writing_pass.h"

namespace lumiro {
namespace {

const char* StepMessage(CharacterStep step) {
  switch (step) {
    case CharacterStep::kNone: return "";
    case CharacterStep::kTooBig: return "too big...";
    case CharacterStep::kPixels: return "Error in setting gray level image...";
    case CharacterStep::kBitmap: return "Error in constructing bitmap...";
    case CharacterStep::kFeatures: return "Error in extracting features...";
    case CharacterStep::kFeatureCopy: return "Error in getting features...";
  }
  return "";
}

}  // namespace

std::string PageResult::Text() const {
  std::string text;
  text.reserve(characters.size() * 2 + 3);
  for (const CharacterResult& c : characters) text += c.text;
  text += "\n\n\n";
  return text;
}

std::string DescribeFailure(const PageResult& result) {
  switch (result.status) {
    case ReadStatus::kOk:
      return {};
    case ReadStatus::kCancelled:
      return "Recognition cancelled";
    case ReadStatus::kSeparationFailed:
      return result.separation == SeparationStatus::kTooManyComponents
                 ? "Too many components on the page (more than " +
                       std::to_string(kMaxComponents) + ")..."
                 : "Stack overflow, bailing out..";
    case ReadStatus::kCharacterFailed:
      if (result.step == CharacterStep::kTooBig)
        return "Character " + std::to_string(result.character) + " too big...";
      return StepMessage(result.step);
  }
  return {};
}

CRecognizer::CRecognizer()
    : m_net(kFeatureCount, HiddenCountFor(kFeatureCount, kClassCount), kClassCount) {}

int CRecognizer::LoadWeights(const std::string& path, std::string* error, WeightsFault* fault) {
  return m_net.LoadWeights(path, error, fault);
}

PageResult CRecognizer::Read(const PageView& page, int threshold, ReadObserver* observer) const {
  const Separation separation = page.Separate(kSeparationThreshold);
  if (separation.status != SeparationStatus::kOk) {
    PageResult result;
    result.status = ReadStatus::kSeparationFailed;
    result.separation = separation.status;
    result.reason = DescribeFailure(result);
    return result;
  }
  if (observer != nullptr) observer->OnSeparated();
  return ReadSeparated(page, separation, threshold, observer);
}

PageResult CRecognizer::ReadSeparated(const PageView& page, const Separation& separation,
                                      int threshold, ReadObserver* observer) const {
  PageResult result;
  const auto fail = [&result](ReadStatus status, int k, CharacterStep step) {
    result.status = status;
    result.character = k;
    result.step = step;
    result.characters.clear();
    result.reason = DescribeFailure(result);
    return result;
  };
  const int count = separation.Count();
  // Slot 0 is the space before character 1, slot count + 1 stays zero.
  std::string slots(static_cast<size_t>(count) + 2, '\0');
  slots[0] = ' ';
  result.characters.resize(static_cast<size_t>(count));

  CCharacterInput input;
  std::vector<double> features(static_cast<size_t>(input.FeatureCount()));
  std::array<double, kClassCount> outputs{};
  CNeuralNet::Workspace work;
  int line = 0;
  for (int k = 1; k <= count; ++k) {
    if (observer != nullptr && observer->Cancelled()) return fail(ReadStatus::kCancelled, k, {});
    const ComponentBox& box = separation.boxes[static_cast<size_t>(k - 1)];
    CharacterStep step = input.SetBox(page, box, threshold);
    if (step != CharacterStep::kNone) return fail(ReadStatus::kCharacterFailed, k, step);
    if (observer != nullptr) observer->OnBitmap(k);
    step = input.GetFeatures(features);
    if (step != CharacterStep::kNone) return fail(ReadStatus::kCharacterFailed, k, step);
    if (observer != nullptr) observer->OnFeatures(k);
    m_net.Evaluate(features, work, outputs);
    if (observer != nullptr) observer->OnOutputs(k, outputs);

    const Ranking rank = RankOutputs(outputs);
    CharacterResult& c = result.characters[static_cast<size_t>(k - 1)];
    c.box = box;
    c.line = line;
    c.winner = rank.winner;
    c.winnerValue = rank.winnerValue;
    c.runnerUp = rank.runnerUp;
    c.runnerUpValue = rank.runnerUpValue;
    slots[static_cast<size_t>(k)] = ApplySizeRules(ClassCharacter(rank.winner), rank.winnerValue,
                                                   box.Height(), box.Width(), &c.rule);
    if (separation.LineBreakAfter(k)) ++line;
  }
  result.lineCount = line;

  std::vector<WrittenCharacter> written = RunWritingPass(slots, count, separation);
  for (int k = 1; k <= count; ++k) {
    CharacterResult& c = result.characters[static_cast<size_t>(k - 1)];
    WrittenCharacter& w = written[static_cast<size_t>(k - 1)];
    c.text = std::move(w.text);
    c.character = slots[static_cast<size_t>(k)];
    c.merged = w.merged;
    if (w.rule != Rule::kNone) c.rule = w.rule;
  }
  return result;
}

}  // namespace lumiro
