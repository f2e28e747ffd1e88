#pragma once
#include <QPoint>
#include <QSize>
#include <algorithm>

namespace tival {

// Where a pop-up of `size`, asked to show at `at`, lands so that all of it
// is inside an area of `area` (its parent's size): shifted left and up as
// far as needed, never past the area's top-left corner.
inline QPoint keepInside(QPoint at, QSize size, QSize area) {
  return {std::clamp(at.x(), 0, std::max(0, area.width() - size.width())),
          std::clamp(at.y(), 0, std::max(0, area.height() - size.height()))};
}

}  // namespace tival
