// recognition.cc - the recognition driver: the text image file in, the end
// steps out, the character stage between.
#include "engine/recognition.h"

#include <utility>

#include "engine/character_stage.h"
#include "io/result_file.h"
#include "io/text_image_file.h"

namespace lumiro {

// Runs a recognition from a text image file or from a page already in memory, handing both to the
// same character stage and returning its status unchanged. The file form reads the pixels first
// and ends early with kRunInputFailed if that fails. Progress is set to 10 on entry and 90 once
// the stage returns.
int RecognizeText(const std::string& textImagePath, const std::string& weightsPath, int threshold,
                  CProgress& progress) {
  return RecognizeText(textImagePath, weightsPath, threshold, progress,
                       ResultTarget{DefaultResultPath()});
}

int RecognizeText(const std::string& textImagePath, const std::string& weightsPath, int threshold,
                  CProgress& progress, const ResultTarget& target, Reading reading) {
  progress.SetPos(10);

  TextImage text;
  const TextImageResult read = ReadTextImage(textImagePath, text);
  // Handled apart from other read failures: progress stays at 10 here, while a file that opens but
  // is rejected moves it to 90.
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

  const PageView page = PageView::Of(std::span<const int32_t>(text.pixels), text.height, text.width);
  const int status = RunCharacterStage(page, weightsPath, threshold, progress, target, nullptr, reading);
  progress.SetPos(90);
  return status;
}

// Skips the file reading, and passes on the observer where the file form passes none.
int RecognizePage(const PageView& page, const std::string& weightsPath, int threshold,
                  CProgress& progress, const ResultTarget& target, ReadObserver* observer) {
  progress.SetPos(10);
  const int status = RunCharacterStage(page, weightsPath, threshold, progress, target, observer);
  progress.SetPos(90);
  return status;
}

}  // namespace lumiro
