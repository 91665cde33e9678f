// character_input.cc - the per-character road: box, bitmap, features.
#include "engine/core/character_input.h"

namespace lumiro {

// Takes one component's box to a bitmap and then to features, both held in the same image object,
// so SetBox must succeed before GetFeatures. One buffer, sized once for the largest box, serves
// every call.
CCharacterInput::CCharacterInput()
    : m_buffer(static_cast<size_t>(kMaxCharacterSide) * kMaxCharacterSide) {}

CharacterStep CCharacterInput::SetBox(const PageView& page, const ComponentBox& box,
                                      int threshold) {
  const int height = box.Height(), width = box.Width();
  // Must precede the copy, which relies on the buffer's 128 x 128 values: a side of 128 passes,
  // 129 is refused.
  if (height > kMaxCharacterSide || width > kMaxCharacterSide) return CharacterStep::kTooBig;
  if (!page.narrow.empty()) {
    // Bytes are levels: no check, and no copy between.
    m_image.SetBytes(page.narrow.data() + static_cast<size_t>(box.top) * static_cast<size_t>(page.cols) +
                         static_cast<size_t>(box.left),
                     height, width, page.cols);
  } else {
    page.CopyBox(box, m_buffer, kMaxCharacterSide);
    // Rows lie kMaxCharacterSide values apart in the buffer, however narrow the box.
    if (m_image.SetImage(m_buffer, height, width, kMaxCharacterSide) != 0)
      return CharacterStep::kPixels;
  }
  if (m_image.BuildBitmap(threshold) != 0) return CharacterStep::kBitmap;
  return CharacterStep::kNone;
}

CharacterStep CCharacterInput::GetFeatures(std::span<double> features) {
  if (m_image.ExtractFeatures() != 0) return CharacterStep::kFeatures;
  if (m_image.GetFeatures(features) != 0) return CharacterStep::kFeatureCopy;
  return CharacterStep::kNone;
}

}  // namespace lumiro
