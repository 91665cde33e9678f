// character_input.h - from one component of a page to the network's inputs.
//
// The one per-character road of recognition and training: the component's
// box is copied out of the page, resampled to the 32 x 32 bitmap with the
// import's threshold and described by the 336 features.
#ifndef LUMIRO_ENGINE_CORE_CHARACTER_INPUT_H
#define LUMIRO_ENGINE_CORE_CHARACTER_INPUT_H

#include <span>
#include <vector>

#include "image/char_image.h"
#include "image/page_view.h"

namespace lumiro {

// Largest box height or width a character may have, in pixels.
inline constexpr int kMaxCharacterSide = 128;

// The step of the road that failed.
enum class CharacterStep {
  kNone,      // every step succeeded
  kTooBig,    // the box is higher or wider than kMaxCharacterSide
  kPixels,    // a grey level outside 0..255
  kBitmap,    // the bitmap could not be built
  kFeatures,  // the features could not be extracted
  kFeatureCopy,  // the features could not be read out
};

class CCharacterInput {
 public:
  CCharacterInput();

  // Number of features (the network's inputs), 336.
  int FeatureCount() const { return m_image.GetFeatureCount(); }

  // The box's grey levels and its bitmap, built with `threshold`.  On a
  // failure returns the failing step; the bitmap is then not valid.
  CharacterStep SetBox(const PageView& page, const ComponentBox& box, int threshold);
  // The features of the bitmap SetBox built, into `features` (at least
  // FeatureCount() values).  kNone, kFeatures or kFeatureCopy.
  CharacterStep GetFeatures(std::span<double> features);

  const CCharImage& Image() const { return m_image; }

 private:
  CCharImage m_image;
  std::vector<int32_t> m_buffer;
};

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_CORE_CHARACTER_INPUT_H
