#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tival {

class SettingsStore;

// A named colour of the extended palette: "#RRGGBB" upper case.
struct PaletteEntry {
  std::string name;
  std::string hex;
  bool operator==(const PaletteEntry&) const = default;
};

struct PopupPlace {
  int left = 0;
  int top = 0;
  bool operator==(const PopupPlace&) const = default;
};

// The extended palette's state without its drawing: the crayon list (a
// stored replacement when there is a usable one), its search, the pin, and
// the pop-up's stored position and width.
class ExtendedPaletteModel {
 public:
  static constexpr const char* POSITION_KEY = "extendedPalette.position";
  static constexpr const char* DIMENSIONS_KEY = "extendedPalette.dimensions";
  static constexpr const char* CRAYONS_KEY = "crayola.swatches";
  static constexpr int MIN_WIDTH = 300;
  static constexpr int MAX_WIDTH = 1200;
  static constexpr int EDGE_PX = 8;
  static constexpr int POINTER_GAP_PX = 10;

  explicit ExtendedPaletteModel(SettingsStore& settings);

  // The crayon pane's entries: the stored list when it is a JSON array whose
  // first element has a colour (its entries that are colours with a name),
  // else the built-in crayon colours.
  std::vector<PaletteEntry> crayons() const;
  // Entries whose name or hex contains `query`, ignoring letter case; all
  // for an empty query.
  static std::vector<PaletteEntry> filter(const std::vector<PaletteEntry>& entries, std::string_view query);

  bool pinned() const { return pinned_; }
  void togglePin() { pinned_ = !pinned_; }
  std::string pinTooltip() const;

  std::optional<PopupPlace> storedPosition() const;
  void storePosition(PopupPlace p);
  // 300..1200 px when stored.
  std::optional<int> storedWidth() const;
  void storeWidth(int width);
  // Without a stored position: 10 px right of and below the pointer,
  // flipped to its left or above it when it would pass the window's right
  // or bottom edge minus 8 px, and never nearer than 8 px to the left or top.
  static PopupPlace nearPointer(int pointerX, int pointerY, int width, int height, int areaW, int areaH);

 private:
  SettingsStore& settings_;
  bool pinned_ = false;
};

}  // namespace tival
