// character_stage.cc - the per-character loop of a recognition run.
#include "engine/character_stage.h"

#include <array>
#include <vector>

#include "engine/classification.h"
#include "image/char_image.h"
#include "image/process_state.h"
#include "nn/neural_net.h"

namespace lumiro {

// Separates the page into components, classifies them one by one with a network loaded from
// weightsPath, and writes the resulting characters to the target. Each component passes through
// the same character object, feature vector and output array, which are overwritten on every pass.
// Text is written only after the whole loop succeeds, so an early return leaves the target
// unwritten. The result is 0 on success, 1 when separation, loading, the size limit or writing
// fails, and -1 when an image or feature step fails.
int RunCharacterStage(CPageImage& page, const std::string& weightsPath, CProgress& progress,
                      const ResultTarget& target) {
  progress.SetPos(30);
  const int count = page.SeparateCharacters();
  // Only a negative count is a failure; with 0 the loop is skipped and the text is still written.
  if (count < 0) {
    ShowMessage("Error in character separation..");
    return 1;
  }
  progress.SetPos(50);

  // Slot 0 is the space before character 1, slot count + 1 stays zero.
  std::string slots(static_cast<size_t>(count) + 2, '\0');
  CCharImage character;
  const int n = character.GetFeatureCount();
  CNeuralNet net(n, (n + kClassCount) / 2, kClassCount);
  std::string loadError;
  if (net.LoadWeights(weightsPath, &loadError) != 0) {
    // A missing file has been reported by the loader; anything else names
    // the file and the problem here.  Unset weights would classify nonsense.
    if (!loadError.empty()) ErrorPrintf("%s: %s\n", weightsPath.c_str(), loadError.c_str());
    return 1;
  }
  std::vector<double> features(static_cast<size_t>(n));
  std::array<double, kClassCount> outputs{};
  std::vector<int32_t> buffer(static_cast<size_t>(kMaxCharacterSide) * kMaxCharacterSide);
  progress.SetPos(60);

  for (int k = 1; k <= count; ++k) {
    int height = 0, width = 0;
    page.GetComponentSize(k, height, width);
    // This must come before CopyComponent, since the buffer is one square of kMaxCharacterSide,
    // also used as its row stride.
    if (height > kMaxCharacterSide || width > kMaxCharacterSide) {
      ErrorPrintf("Character %d too big...\n", k);
      return 1;
    }
    page.CopyComponent(k, buffer, kMaxCharacterSide);
    if (character.SetImage(buffer, height, width, kMaxCharacterSide) != 0) {
      ErrorPrintf("Error in setting gray level image...\n");
      return -1;
    }
    if (character.BuildBitmap(g_importThreshold) != 0) {
      ErrorPrintf("Error in constructing bitmap...\n");
      return -1;
    }
    DiagnosticPrintf("Character %d bitmap\n", k);
    if (character.ExtractFeatures() != 0) {
      ErrorPrintf("Error in extracting features...\n");
      return -1;
    }
    if (character.GetFeatures(features) != 0) {
      ErrorPrintf("Error in getting features...\n");
      return -1;
    }
    net.Forward(features);
    net.GetOutputs(outputs);
    const Classification c = Classify(outputs);
    // Being set inside the loop, slot 0 stays zero on a page without components.
    slots[0] = ' ';
    slots[static_cast<size_t>(k)] = ApplySizeRules(c.character, c.confidence, height, width);
  }

  std::string writeError;
  if (WriteRecognitionText(slots, count, target, writeError) != 0) {
    ShowMessage("Could not write the recognised text: " + writeError);
    return 1;
  }
  return 0;
}

}  // namespace lumiro
