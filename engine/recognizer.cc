// recognizer.cc - reading a page: separation, every character through the
// per-character road and the network, the size rules, the writing pass.
#include "engine/recognizer.h"

#include <array>
#include <vector>

#include "engine/adaptive_classes.h"
#include "engine/adaptive_reading.h"
#include "nn/weights_file.h"
#include "engine/writing_pass.h"

namespace lumiro {
namespace {

// Characters evaluated by the network at once.
constexpr int kBatch = 8;

// DescribeFailure handles kTooBig itself because that message needs the character's number, so the
// text for it here is without one. The return after the switch covers a value outside the listed
// steps.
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
  // Room for a letter and one following space or break per character, plus the three closing line
  // breaks. It is only an estimate; the string grows if the texts are longer. A page without
  // characters gives just the three breaks.
  text.reserve(characters.size() * 2 + 3);
  for (const CharacterResult& c : characters) text += c.text;
  text += "\n\n\n";
  return text;
}

// The status selects the message and then `separation` or `step` and `character` refine it, so
// those fields must be set before this is called, as Read and the fail helper in ReadSeparated do.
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

int CRecognizer::LoadAdaptiveWeights(const std::string& path, std::string* error,
                                     WeightsFault* fault) {
  int sizes[3] = {0, 0, 0};
  std::string why;
  // The probe exists only to obtain the loader's error and fault, so its hidden size of 1 is
  // arbitrary and it is discarded. Should it load after all, the sizes still have to pass the
  // check below.
  if (!ReadWeightsSizes(path, sizes, why)) {
    // The loader gives the precise reason and fault of an unreadable file.
    CNeuralNet probe(kAdaptiveInputs, 1, AdaptiveOutputCount());
    if (probe.LoadWeights(path, error, fault) != 0) return -1;
  }
  // The sizes come from the file, so they are checked before a network is allocated from them.
  // Inputs and outputs must match exactly; the hidden size is free up to 4096, so 4097 is refused.
  if (sizes[0] != kAdaptiveInputs || sizes[2] != AdaptiveOutputCount() || sizes[1] > 4096) {
    if (error != nullptr)
      *error = "not a network for adaptive reading (sizes " + std::to_string(sizes[0]) + ", " +
               std::to_string(sizes[1]) + ", " + std::to_string(sizes[2]) + "; it has " +
               std::to_string(kAdaptiveInputs) + " inputs and " +
               std::to_string(AdaptiveOutputCount()) + " outputs)";
    if (fault != nullptr) *fault = WeightsFault::kBadContents;
    return -1;
  }
  // The weights go into a new network that replaces m_adaptive only once it has loaded, so a
  // failed load leaves the earlier network in use.
  auto net = std::make_shared<CNeuralNet>(sizes[0], sizes[1], sizes[2]);
  if (net->LoadWeights(path, error, fault) != 0) return -1;
  m_adaptive = std::move(net);
  return 0;
}

int CRecognizer::LoadWeightsFor(Reading reading, const std::string& path, std::string* error,
                                WeightsFault* fault) {
  if (reading == Reading::kAdaptive && HoldsAdaptiveNetwork(path))
    return LoadAdaptiveWeights(path, error, fault);
  return LoadWeights(path, error, fault);
}

// Only the input and output sizes decide. A hidden size above 4096 still gives true here and is
// refused later by LoadAdaptiveWeights.
bool HoldsAdaptiveNetwork(const std::string& path) {
  int sizes[3] = {0, 0, 0};
  std::string error;
  return ReadWeightsSizes(path, sizes, error) && sizes[0] == kAdaptiveInputs &&
         sizes[2] == AdaptiveOutputCount();
}

Separation WithoutLargeComponents(const Separation& separation,
                                  std::vector<ComponentBox>& skipped) {
  Separation kept;
  kept.status = separation.status;
  for (int k = 1; k <= separation.Count(); ++k) {
    const ComponentBox& box = separation.boxes[static_cast<size_t>(k - 1)];
    // One side over the limit is enough to leave a component out; a side exactly at
    // kMaxCharacterSide stays.
    if (box.Height() > kMaxCharacterSide || box.Width() > kMaxCharacterSide) {
      skipped.push_back(box);
      // If components 1 and 2 are kept and 3 is large with a line break after it, the break moves
      // to 2. Two large ones in a row set the same flag, so they give one break. With nothing kept
      // yet the break is dropped, and a space after a large component is always dropped.
      if (separation.LineBreakAfter(k) && !kept.lineBreakAfter.empty())
        kept.lineBreakAfter.back() = 1;
      continue;
    }
    kept.boxes.push_back(box);
    kept.spaceAfter.push_back(separation.SpaceAfter(k) ? 1 : 0);
    kept.lineBreakAfter.push_back(separation.LineBreakAfter(k) ? 1 : 0);
  }
  return kept;
}

PageResult CRecognizer::Read(const PageView& page, int threshold, ReadObserver* observer,
                             const ReadOptions& options) const {
  // Adaptive reading returns before the separation below, so skipLarge has no effect on it.
  if (options.reading == Reading::kAdaptive)
    return ReadAdaptive(m_adaptive ? *m_adaptive : m_net, page, threshold, observer);
  Separation separation = page.Separate(kSeparationThreshold);
  if (separation.status != SeparationStatus::kOk) {
    PageResult result;
    result.status = ReadStatus::kSeparationFailed;
    result.separation = separation.status;
    result.reason = DescribeFailure(result);
    return result;
  }
  if (observer != nullptr) observer->OnSeparated();
  if (!options.skipLarge) return ReadSeparated(page, separation, threshold, observer);
  std::vector<ComponentBox> skipped;
  separation = WithoutLargeComponents(separation, skipped);
  PageResult result = ReadSeparated(page, separation, threshold, observer);
  result.skipped = std::move(skipped);
  return result;
}

PageResult CRecognizer::ReadSeparated(const PageView& page, const Separation& separation,
                                      int threshold, ReadObserver* observer) const {
  PageResult result;
  // Status, character and step are stored before DescribeFailure reads them. The characters are
  // cleared, including those already evaluated, so a failed read never returns a partial text.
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

  // Characters go through the network in batches, each weight loaded once
  // for the whole batch; the observer still sees every character's steps in
  // order, and a character that fails is reported after those before it.
  CCharacterInput input;
  const size_t n = static_cast<size_t>(input.FeatureCount());
  std::vector<double> features(n * kBatch);
  std::vector<double> outputs(static_cast<size_t>(kClassCount) * kBatch);
  CNeuralNet::Workspace work;
  int line = 0;
  int k = 1;
  // The inner loop advances k, and each turn takes up to kBatch characters: 20 characters go as 1
  // to 8, 9 to 16 and 17 to 20. An empty separation skips the loop entirely.
  while (k <= count) {
    const int first = k;
    ReadStatus stopped = ReadStatus::kOk;
    CharacterStep failedStep = CharacterStep::kNone;
    while (k <= count && k - first < kBatch) {
      // Stopping leaves only the inner loop, so the characters already prepared are still
      // evaluated and reported to the observer before the read ends.
      if (observer != nullptr && observer->Cancelled()) {
        stopped = ReadStatus::kCancelled;
        break;
      }
      const ComponentBox& box = separation.boxes[static_cast<size_t>(k - 1)];
      failedStep = input.SetBox(page, box, threshold);
      if (failedStep == CharacterStep::kNone)
        failedStep = input.GetFeatures(std::span(features).subspan(n * static_cast<size_t>(k - first), n));
      // k is not advanced here and keeps naming the failed character. If 11 fails in the batch
      // starting at 9, `done` is 2, characters 9 and 10 are evaluated, and 11 is reported.
      if (failedStep != CharacterStep::kNone) {
        stopped = ReadStatus::kCharacterFailed;
        break;
      }
      if (observer != nullptr) observer->OnFeatures(k);
      ++k;
    }
    const size_t done = static_cast<size_t>(k - first);
    // `done` is 0 when the first character of a batch stops the read; the spans are then empty and
    // OnEvaluated is not called. The spans are cut to `done` because a short batch leaves old
    // values in the rest of the buffers.
    m_net.EvaluateBatch(std::span(features).first(n * done), done, work,
                        std::span(outputs).first(kClassCount * done));
    if (observer != nullptr && done > 0) observer->OnEvaluated(first, k - 1);
    for (int j = first; j < k; ++j) {
      const std::span<const double> out = std::span<const double>(outputs).subspan(
          static_cast<size_t>(kClassCount) * static_cast<size_t>(j - first), kClassCount);
      if (observer != nullptr) {
        observer->OnBitmap(j);
        observer->OnOutputs(j, out);
      }
      const ComponentBox& box = separation.boxes[static_cast<size_t>(j - 1)];
      const Ranking rank = RankOutputs(out);
      CharacterResult& c = result.characters[static_cast<size_t>(j - 1)];
      c.box = box;
      c.line = line;
      c.winner = rank.winner;
      c.winnerValue = rank.winnerValue;
      c.runnerUp = rank.runnerUp;
      c.runnerUpValue = rank.runnerUpValue;
      // The size rules see the winner's character, its output value and the box, and record in
      // c.rule what they changed. The result waits in slot j for the writing pass.
      slots[static_cast<size_t>(j)] = ApplySizeRules(
          ClassCharacter(rank.winner), rank.winnerValue, box.Height(), box.Width(), &c.rule);
      // Counted after c.line is set, so a character followed by a break still belongs to the line
      // it ends.
      if (separation.LineBreakAfter(j)) ++line;
    }
    if (stopped == ReadStatus::kCancelled) return fail(stopped, k, {});
    if (stopped == ReadStatus::kCharacterFailed) {
      // The bitmap was built when the features failed.
      if (observer != nullptr && (failedStep == CharacterStep::kFeatures ||
                                  failedStep == CharacterStep::kFeatureCopy))
        observer->OnBitmap(k);
      return fail(stopped, k, failedStep);
    }
  }
  result.lineCount = line;

  // The pass runs once all slots are filled, because its context rules work on the sequence of
  // characters and not on one alone.
  std::vector<WrittenCharacter> written = RunWritingPass(slots, count, separation);
  for (int k = 1; k <= count; ++k) {
    CharacterResult& c = result.characters[static_cast<size_t>(k - 1)];
    WrittenCharacter& w = written[static_cast<size_t>(k - 1)];
    c.text = std::move(w.text);
    // Taken from the slots after the writing pass, since `character` holds the answer after the
    // context rules as well as the size rules.
    c.character = slots[static_cast<size_t>(k)];
    c.merged = w.merged;
    // A rule from the writing pass replaces the size rule because it acted later; without one, the
    // size rule recorded above stays.
    if (w.rule != Rule::kNone) c.rule = w.rule;
  }
  return result;
}

}  // namespace lumiro
