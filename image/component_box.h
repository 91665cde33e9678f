// component_box.h - the bounding rectangle of one connected ink component.
#ifndef LUMIRO_IMAGE_COMPONENT_BOX_H
#define LUMIRO_IMAGE_COMPONENT_BOX_H

#include <algorithm>
#include <cstdint>

namespace lumiro {

// Inclusive bounding rectangle of one component, in page rows and columns.
struct ComponentBox {
  int32_t top = 0;
  int32_t bottom = 0;
  int32_t left = 0;
  int32_t right = 0;

  int Height() const { return bottom - top + 1; }
  int Width() const { return right - left + 1; }
  friend bool operator==(const ComponentBox&, const ComponentBox&) = default;
};

// The smallest box holding both.
inline ComponentBox BoxUnion(const ComponentBox& a, const ComponentBox& b) {
  return {std::min(a.top, b.top), std::max(a.bottom, b.bottom), std::min(a.left, b.left),
          std::max(a.right, b.right)};
}

}  // namespace lumiro

#endif  // LUMIRO_IMAGE_COMPONENT_BOX_H
