// recognize_text.cc - the recognition run: the text image file in, the end
// steps out, the character stage between, as an adapter over the
// recognizer: progress, messages, diagnostics and the result file.
#include "engine/recognize_text.h"

#include <utility>

#include "engine/core/ranking.h"
#include "engine/core/shipped_networks.h"
#include "io/result_file.h"
#include "io/text_image_file.h"

namespace lumiro {

namespace {

// Diagnostics per character and cancellation through the progress control.
// Calls are passed on to the caller's observer, when there is one.
class CStageObserver final : public CReadObserver {
 public:
  // Keeps a reference and a raw pointer and owns neither, so the progress control and the caller's
  // observer must both outlive the read. A null `next` is allowed, which is why every forwarding
  // call tests it first.
  CStageObserver(CProgress& progress, CReadObserver* next) : m_progress(progress), m_next(next) {}
  void OnSeparated() override {
    if (m_next != nullptr) m_next->OnSeparated();
  }
  void OnBitmap(int k) override {
    DiagnosticPrintf("Character %d bitmap\n", k);
    if (m_next != nullptr) m_next->OnBitmap(k);
  }
  void OnFeatures(int k) override {
    if (m_next != nullptr) m_next->OnFeatures(k);
  }
  void OnEvaluated(int first, int last) override {
    if (m_next != nullptr) m_next->OnEvaluated(first, last);
  }
  // The outputs go to the diagnostics before the caller's observer sees them, so the diagnostic
  // lines do not depend on an observer being given.
  void OnOutputs(int k, std::span<const double> outputs) override {
    ReportOutputs(outputs);
    if (m_next != nullptr) m_next->OnOutputs(k, outputs);
  }
  // Either side can stop the read. The progress control is asked first, and once it reports
  // cancellation the caller's observer is not asked.
  bool Cancelled() override {
    return m_progress.IsCancelled() || (m_next != nullptr && m_next->Cancelled());
  }

 private:
  CProgress& m_progress;
  CReadObserver* m_next;
};

}  // namespace

int ReportReadFailure(const PageResult& result) {
  switch (result.status) {
    case ReadStatus::kOk:
      return kRunOk;
    case ReadStatus::kCancelled:
      return kRunCancelled;
    // The specific reason is shown before the general line, so the user meets two messages in that
    // order.
    case ReadStatus::kSeparationFailed:
      ShowMessage(result.reason);
      ShowMessage("Error in character separation..");
      return kRunInputFailed;
    case ReadStatus::kCharacterFailed:
      ErrorPrintf("%s\n", result.reason.c_str());
      // A box that is too big counts as rejected input (1), although it is found while reading a
      // character; the other character steps give -1.
      return result.step == CharacterStep::kTooBig ? kRunInputFailed : kRunCharFailed;
  }
  // Reached only by a status outside the cases above, which is then treated as a failed input
  // rather than a success.
  return kRunInputFailed;
}

// Works in a fixed order: separation, weights, read, append. A page that cannot be separated
// therefore ends the run before the weights file is opened, and the append comes last so that an
// earlier return leaves the target untouched.
int RunCharacterStage(const PageView& page, const std::string& weightsPath, int threshold,
                      CProgress& progress, const ResultTarget& target, CReadObserver* observer,
                      Reading reading) {
  CStageObserver stageObserver(progress, observer);
  progress.SetPos(30);
  // Adaptive reading separates and measures the page itself, in the read.
  const bool exact = reading == Reading::kExact;
  // For other readings this stays a default value, which nothing below looks at because each use
  // is guarded by `exact`.
  const Separation separation = exact ? page.Separate(kSeparationThreshold) : Separation{};
  if (exact && separation.status != SeparationStatus::kOk) {
    PageResult failed;
    // The failure is put into a PageResult so that it takes the same reporting path as a failed
    // read. Status and separation are filled in before DescribeFailure is given the result.
    failed.status = ReadStatus::kSeparationFailed;
    failed.separation = separation.status;
    failed.reason = DescribeFailure(failed);
    return ReportReadFailure(failed);
  }
  // The separation was made here and not inside the recognizer, so the observer is told of it
  // here.
  if (exact) stageObserver.OnSeparated();
  progress.SetPos(50);

  // Local to the run: the networks are loaded anew each time and released on return.
  CRecognizer recognizer;
  std::string loadError;
  WeightsFault fault = WeightsFault::kNone;
  if (recognizer.LoadWeights(weightsPath, &loadError, &fault) != 0) {
    // Unset weights would classify nonsense.
    if (fault == WeightsFault::kNoFile) ShowMessage("No Weight file found");
    // Written for every refused file, whereas the message above appears only when the file is
    // missing.
    ErrorPrintf("%s: %s\n", weightsPath.c_str(), loadError.c_str());
    return kRunInputFailed;
  }
  // The adaptive run reads with the shipped network adaptive reading uses
  // (shipped_networks.h) when that is adaptive reading's own.
  if (!exact) {
    const std::string adaptive = DefaultWeightsPath(true);
    // The tests run left to right, so a load is tried only for a path that is set and differs from
    // the exact default. When it is skipped, Read falls back to the network loaded above; when it
    // is tried and fails, the run ends despite that network.
    if (!adaptive.empty() && adaptive != DefaultWeightsPath(false) &&
        recognizer.LoadAdaptiveWeights(adaptive, &loadError, &fault) != 0) {
      ErrorPrintf("%s: %s\n", adaptive.c_str(), loadError.c_str());
      return kRunInputFailed;
    }
  }
  progress.SetPos(60);

  const PageResult result =
      exact ? recognizer.ReadSeparated(page, separation, threshold, &stageObserver)
          : recognizer.Read(page, threshold, &stageObserver, ReadOptions{.reading = reading});
  // Cancellation also leaves here, so a partly read page never reaches the append.
  if (!result.Ok()) return ReportReadFailure(result);

  std::string writeError;
  if (AppendResultText(result.Text(), target, writeError) != 0) {
    ShowMessage("Could not write the recognised text: " + writeError);
    return kRunInputFailed;
  }
  return kRunOk;
}


int RecognizeText(const std::string& textImagePath, const std::string& weightsPath, int threshold,
                  CProgress& progress) {
  // Only the path is given, so the target's stream stays null and the text goes to the file; the
  // reading takes its default, kExact.
  return RecognizeText(textImagePath, weightsPath, threshold, progress,
                       ResultTarget{DefaultResultPath()});
}

int RecognizeText(const std::string& textImagePath, const std::string& weightsPath, int threshold,
                  CProgress& progress, const ResultTarget& target, Reading reading) {
  progress.SetPos(10);

  TextImage text;
  const TextImageResult read = ReadTextImage(textImagePath, text);
  if (read.status == TextImageStatus::kCannotOpen) {
    // The run stops here and the program keeps running.
    ErrorPrintf("%s\n", read.message.c_str());
    ShowMessage("Could not open file");
    ShowMessage("Click on Browse Button first");
    return kRunInputFailed;
  }
  if (read.status != TextImageStatus::kOk) {
    ShowMessage(read.message);
    progress.SetPos(90);
    return kRunInputFailed;
  }

  // The view is built on a span over `text.pixels`, which owns nothing, so `text` must stay in
  // scope until the stage has returned.
  const PageView page = PageView::Of(std::span<const int32_t>(text.pixels), text.height, text.width);
  const int status = RunCharacterStage(page, weightsPath, threshold, progress, target, nullptr, reading);
  // Set whatever the status, so a failed or cancelled stage ends at 90 as well.
  progress.SetPos(90);
  return status;
}

// Passes no reading, so the page is read with kExact; a successful run moves through 10, 30, 50,
// 60 and 90.
int RecognizePage(const PageView& page, const std::string& weightsPath, int threshold,
                  CProgress& progress, const ResultTarget& target, CReadObserver* observer) {
  progress.SetPos(10);
  const int status = RunCharacterStage(page, weightsPath, threshold, progress, target, observer);
  progress.SetPos(90);
  return status;
}

}  // namespace lumiro
