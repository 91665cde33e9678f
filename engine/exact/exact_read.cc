// exact_read.cc - a page read with the fixed rules: separation, every
// character through the per-character road and the network, the size rules,
// the writing pass.
#include "engine/exact/exact_read.h"

#include <string>
#include <vector>

#include "engine/core/character_input.h"
#include "engine/core/ranking.h"
#include "engine/exact/fixed_rules.h"
#include "engine/exact/writing_pass.h"

namespace lumiro {
namespace {

// Characters evaluated by the network at once.
constexpr int kBatch = 8;

}  // namespace

// Either list can be empty afterwards: with nothing oversized `skipped` gets no boxes, and with
// everything oversized the result keeps its status but has no components. The boxes and both kinds
// of mark are pushed together, so entry k - 1 of all three vectors belongs to kept component k.
Separation WithoutLargeComponents(const Separation& separation,
                                  std::vector<ComponentBox>& skipped) {
  Separation kept;
  kept.status = separation.status;
  for (int k = 1; k <= separation.Count(); ++k) {
    const ComponentBox& box = separation.boxes[static_cast<size_t>(k - 1)];
    if (box.Height() > kMaxCharacterSide || box.Width() > kMaxCharacterSide) {
      skipped.push_back(box);
      // A dropped component that ended a line hands its break to the last kept one, or two lines
      // would run together. With A, X, B and a break after X, dropping X leaves the marks 1, 0 for
      // A and B. Before the first kept box there is nothing to attach the break to, so it is lost.
      // A dropped component's space mark is not carried over.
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

PageResult ReadExact(const CNeuralNet& net, const PageView& page, int threshold,
                     CReadObserver* observer, bool skipLarge) {
  Separation separation = page.Separate(kSeparationThreshold);
  // A failed separation returns before the observer hears of anything. Both status fields are set
  // first because DescribeFailure builds the reason from the result.
  if (separation.status != SeparationStatus::kOk) {
    PageResult result;
    result.status = ReadStatus::kSeparationFailed;
    result.separation = separation.status;
    result.reason = DescribeFailure(result);
    return result;
  }
  if (observer != nullptr) observer->OnSeparated();
  if (!skipLarge) return ReadExactSeparated(net, page, separation, threshold, observer);
  std::vector<ComponentBox> skipped;
  // From here on characters are numbered among the kept components only, so the k an observer or
  // PageResult::character gets can be lower than the component's number on the page. If component
  // 2 of 5 is dropped, the old 3 is reported as 2.
  separation = WithoutLargeComponents(separation, skipped);
  PageResult result = ReadExactSeparated(net, page, separation, threshold, observer);
  result.skipped = std::move(skipped);
  return result;
}

PageResult ReadExactSeparated(const CNeuralNet& net, const PageView& page,
                              const Separation& separation, int threshold,
                              CReadObserver* observer) {
  PageResult result;
  // Discards even the characters already finished, so a failed or cancelled read has an empty
  // character list. The reason comes last since it is derived from the fields set above it.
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
  // Each character owns a block of n doubles in `features` and of kClassCount doubles in
  // `outputs`, placed by its position in the batch. The buffers and the workspace are reused by
  // every batch.
  const size_t n = static_cast<size_t>(input.FeatureCount());
  std::vector<double> features(n * kBatch);
  std::vector<double> outputs(static_cast<size_t>(kClassCount) * kBatch);
  CNeuralNet::Workspace work;
  int line = 0;
  int k = 1;
  // With 10 components the first round takes 1 to 8 and the second 9 and 10. After the inner loop,
  // characters first to k - 1 have features, and k is the next one or the one that stopped the
  // batch.
  while (k <= count) {
    const int first = k;
    ReadStatus stopped = ReadStatus::kOk;
    CharacterStep failedStep = CharacterStep::kNone;
    while (k <= count && k - first < kBatch) {
      // Cancellation is polled before each character's features are taken, so a batch already
      // handed to the network is still finished and reported.
      if (observer != nullptr && observer->Cancelled()) {
        stopped = ReadStatus::kCancelled;
        break;
      }
      const ComponentBox& box = separation.boxes[static_cast<size_t>(k - 1)];
      // The box has to be set before its features are fetched, and the first step that fails is
      // the one reported.
      failedStep = input.SetBox(page, box, threshold);
      if (failedStep == CharacterStep::kNone)
        failedStep = input.GetFeatures(std::span(features).subspan(n * static_cast<size_t>(k - first), n));
      if (failedStep != CharacterStep::kNone) {
        stopped = ReadStatus::kCharacterFailed;
        break;
      }
      if (observer != nullptr) observer->OnFeatures(k);
      ++k;
    }
    // Zero when the batch stops at its very first character; the observer is then told nothing and
    // the loop below does not run.
    const size_t done = static_cast<size_t>(k - first);
    net.EvaluateBatch(std::span(features).first(n * done), done, work,
                        std::span(outputs).first(kClassCount * done));
    if (observer != nullptr && done > 0) observer->OnEvaluated(first, k - 1);
    // Runs even when the batch stopped early, which is what lets the observer see characters
    // before k in full ahead of the failure.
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
      // The corrected character goes into the slot while `winner` keeps the network's own choice,
      // so the two can differ. c.rule receives the last size rule that changed it.
      slots[static_cast<size_t>(j)] = ApplySizeRules(
          ClassCharacter(rank.winner), rank.winnerValue, box.Height(), box.Width(), &c.rule);
      // Counted after c.line is stored, so the character that carries the break still belongs to
      // the line it ends.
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

  // Needs every slot filled, since the context rules look one character ahead. The pass rewrites
  // `slots`, so the final characters are read from there only afterwards.
  std::vector<WrittenCharacter> written = RunWritingPass(slots, count, separation);
  for (int k = 1; k <= count; ++k) {
    CharacterResult& c = result.characters[static_cast<size_t>(k - 1)];
    WrittenCharacter& w = written[static_cast<size_t>(k - 1)];
    c.text = std::move(w.text);
    // The second component of a merged pair keeps its own character here, such as the '.' over an
    // 'i', while its text is empty.
    c.character = slots[static_cast<size_t>(k)];
    c.merged = w.merged;
    // A context rule replaces the size rule noted earlier; without one, the size rule stays.
    if (w.rule != Rule::kNone) c.rule = w.rule;
  }
  return result;
}

}  // namespace lumiro
