// component_box.h - the bounding rectangle of one connected ink component.
#ifndef LUMIRO_IMAGE_COMPONENT_BOX_H
#define LUMIRO_IMAGE_COMPONENT_BOX_H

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

}  // namespace lumiro

#endif  // LUMIRO_IMAGE_COMPONENT_BOX_H
