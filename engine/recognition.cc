// recognition.cc - the recognition driver: input steps and end steps.
#include "engine/recognition.h"

#include <utility>

#include "engine/character_stage.h"
#include "engine/result_file.h"
#include "engine/text_image_file.h"
#include "image/gray_image.h"
#include "image/process_state.h"

namespace lumiro {
namespace {

// Step 12: the end steps every run reaches once the file has been opened.
int EndRun(CProgress& progress, int status) {
  progress.SetPos(90);
  g_spaceMarks.Clear();
  g_lineBreakMarks.Clear();
  return status;
}

}  // namespace

int RecognizeText(const std::string& textImagePath, const std::string& weightsPath,
                  CProgress& progress) {
  return RecognizeText(textImagePath, weightsPath, progress, ResultTarget{DefaultResultPath()});
}

int RecognizeText(const std::string& textImagePath, const std::string& weightsPath,
                  CProgress& progress, const ResultTarget& target) {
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
    return EndRun(progress, kRunInputFailed);
  }

  CPageImage page(std::move(text.pixels), text.height, text.width);
  return EndRun(progress, RunCharacterStage(page, weightsPath, progress, target));
}

}  // namespace lumiro
