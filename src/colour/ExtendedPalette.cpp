/*
 * Supplies the extended palette's colour list and works out where its pop-up goes and how wide it
 * is. Stored values are read from the SettingsStore at each call rather than kept in the model.
 * Text that does not parse, or has the wrong shape, counts as not stored: the crayon list falls
 * back to CRAYON_COLORS, while position and width come back empty.
 */
#include "colour/ExtendedPalette.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "colour/ColorLib.h"
#include "colour/CrayonColors.h"
#include "ports/SettingsStore.h"
#include "util/Json.h"

namespace tival {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a plain char can hold in a non-ASCII name.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A stored object's number member, when it is a finite number.
std::optional<int> storedInt(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number() || !std::isfinite(it->get<double>())) return std::nullopt;
  // Clamping comes before the cast because converting a double outside int's range is undefined. A
  // fraction is cut towards zero, so 12.9 gives 12.
  return static_cast<int>(std::clamp(it->get<double>(), -1e6, 1e6));
}

Json storedObject(const SettingsStore& settings, const char* key) {
  const auto text = settings.get(key);
  if (!text) return Json();
  // With exceptions turned off, bad text gives a discarded value, which is not an object and so
  // ends as the null Json that callers test for.
  Json j = Json::parse(*text, nullptr, false);
  return j.is_object() ? j : Json();
}

}  // namespace

ExtendedPaletteModel::ExtendedPaletteModel(SettingsStore& settings) : settings_(settings) {}

std::vector<PaletteEntry> ExtendedPaletteModel::crayons() const {
  std::vector<PaletteEntry> out;
  if (const auto text = settings_.get(CRAYONS_KEY)) {
    const Json j = Json::parse(*text, nullptr, false);
    // The first element decides whether the stored list is considered; after that, single bad
    // entries are skipped.
    if (j.is_array() && !j.empty() && j[0].is_object() && j[0].contains("hex")) {
      for (const Json& e : j) {
        if (!e.is_object() || !e.contains("name") || !e["name"].is_string() || !e.contains("hex") ||
            !e["hex"].is_string())
          continue;
        const auto hex = ColorLib::norm(e["hex"].get<std::string>());
        if (hex) out.push_back({e["name"].get<std::string>(), *hex});
      }
      // A stored list with no usable entry falls through to the built-in one, so the pane is not
      // left empty.
      if (!out.empty()) return out;
    }
  }
  out.reserve(CRAYON_COLORS.size());
  for (const NamedColor& c : CRAYON_COLORS) out.push_back({std::string(c.name), std::string(c.hex)});
  return out;
}

std::vector<PaletteEntry> ExtendedPaletteModel::filter(const std::vector<PaletteEntry>& entries,
                                                       std::string_view query) {
  if (query.empty()) return entries;
  const std::string q = lower(query);
  std::vector<PaletteEntry> out;
  for (const PaletteEntry& e : entries)
    if (lower(e.name).find(q) != std::string::npos || lower(e.hex).find(q) != std::string::npos) out.push_back(e);
  return out;
}

std::string ExtendedPaletteModel::pinTooltip() const {
  return pinned_ ? "Palette will stay open (click to unpin)" : "Keep palette open after color selection";
}

std::optional<PopupPlace> ExtendedPaletteModel::storedPosition() const {
  const Json j = storedObject(settings_, POSITION_KEY);
  if (j.is_null()) return std::nullopt;
  const auto left = storedInt(j, "left"), top = storedInt(j, "top");
  if (!left || !top) return std::nullopt;
  return PopupPlace{*left, *top};
}

void ExtendedPaletteModel::storePosition(PopupPlace p) {
  settings_.set(POSITION_KEY, Json{{"left", p.left}, {"top", p.top}}.dump());
}

std::optional<int> ExtendedPaletteModel::storedWidth() const {
  const Json j = storedObject(settings_, DIMENSIONS_KEY);
  if (j.is_null()) return std::nullopt;
  const auto width = storedInt(j, "width");
  if (!width) return std::nullopt;
  return std::clamp(*width, MIN_WIDTH, MAX_WIDTH);
}

void ExtendedPaletteModel::storeWidth(int width) {
  // The width is clamped here and again in storedWidth, since the stored text may hold a number
  // that did not pass through here.
  settings_.set(DIMENSIONS_KEY, Json{{"width", std::clamp(width, MIN_WIDTH, MAX_WIDTH)}}.dump());
}

PopupPlace ExtendedPaletteModel::nearPointer(int pointerX, int pointerY, int width, int height, int areaW,
                                             int areaH) {
  // Each axis is placed by itself. With areaW 1000, width 300 and pointerX 900, x starts at 910;
  // 1210 passes 992, so it flips to 590. The final max wins over the flip: in an area 400 wide
  // with pointerX 200, x would be -110 and becomes 8.
  int x = pointerX + POINTER_GAP_PX, y = pointerY + POINTER_GAP_PX;
  if (x + width > areaW - EDGE_PX) x = pointerX - width - POINTER_GAP_PX;
  if (y + height > areaH - EDGE_PX) y = pointerY - height - POINTER_GAP_PX;
  return {std::max(EDGE_PX, x), std::max(EDGE_PX, y)};
}

}  // namespace tival
