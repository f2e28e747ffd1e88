#include "colour/PaletteModel.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "colour/CrayonColors.h"
#include "document/State.h"
#include "ports/SettingsStore.h"
#include "util/Json.h"

namespace tival {

const std::array<DefaultColor, 16> DEFAULT_COLORS = {{
    {"000000", "Off"},         {"FF0000", "Red"},        {"FFA500", "Orange"},       {"FFFF00", "Yellow"},
    {"00FF00", "Green"},       {"0000FF", "Blue"},       {"8B00FF", "Indigo"},       {"EE82EE", "Light Violet"},
    {"FF00FF", "Magenta"},     {"00FFFF", "Cyan"},       {"F5276C", "Hot Pink"},     {"00FF7F", "Spring Green"},
    {"90EE90", "Light Green"}, {"FFCC99", "Light Orange"}, {"FFFFFF", "White"},      {"FFE4B5", "Incandescent"},
}};

const std::array<PaletteSizeStep, 4> PALETTE_SIZE_STEPS = {{
    {1.1, "Default"},
    {1.2, "+10%"},
    {1.3, "+20%"},
    {1.4, "+30%"},
}};

namespace {

constexpr const char* LAST_COLOR_KEY = "palette.lastColor";
constexpr const char* POSITION_KEY = "palettePosition";

std::string namedTooltip(const std::string& hex) {
  if (auto name = getColorNameFromHex(hex)) return *name + " (" + hex + ")";
  return hex;
}

}  // namespace

PaletteModel::PaletteModel(State& state, SettingsStore& settings)
    : state_(state), settings_(settings), userTiles_(TILE_COUNT - LOCKED_TILES) {
  // The brightness control starts from the chip's colour.
  if (auto rgb = ColorLib::hexToRgb(chipColor_)) base_ = *rgb;
}

std::optional<std::string> PaletteModel::tileColor(int index) const {
  if (index < 0 || index >= TILE_COUNT) return std::nullopt;
  if (isSwatchLocked(index)) return "#" + std::string(DEFAULT_COLORS[index].hex);
  return userTiles_[index - LOCKED_TILES];
}

std::string PaletteModel::tileTooltip(int index) const {
  if (isSwatchLocked(index)) {
    const DefaultColor& d = DEFAULT_COLORS[index];
    return std::string(d.name) + " (#" + std::string(d.hex) + ") | Locked";
  }
  auto colour = tileColor(index);
  return colour ? namedTooltip(*colour) : "Blank";
}

void PaletteModel::clickTile(int index) {
  if (index < 0 || index >= TILE_COUNT) return;
  auto colour = tileColor(index);
  if (armed_) {
    if (colour) assignToArmed(*colour);
    return;
  }
  if (!colour) {
    colour = currentForBlankTile();
    if (!colour) return;
    userTiles_[index - LOCKED_TILES] = colour;
  }
  chooseColor(*colour);
}

void PaletteModel::rightClickTile(int index) {
  if (index < LOCKED_TILES || index >= TILE_COUNT) return;
  userTiles_[index - LOCKED_TILES].reset();
}

std::optional<std::string> PaletteModel::currentForBlankTile() const {
  if (!hexField_.empty()) {
    if (auto n = ColorLib::norm(hexField_[0] == '#' ? hexField_ : "#" + hexField_)) return n;
  }
  if (chipChosen_) return chipColor_;
  if (state_.activeColor) return ColorLib::norm(*state_.activeColor);
  return std::nullopt;
}

std::string PaletteModel::chipTooltip() const {
  return chipChosen_ ? "Current Color: " + chipColor_ : std::string();
}

void PaletteModel::becomeCurrent(const std::string& colour) {
  chipColor_ = colour;
  chipChosen_ = true;
  state_.activeColor = colour;
  settings_.set(LAST_COLOR_KEY, colour);
}

void PaletteModel::setHexFieldText(const std::string& text) {
  hexField_ = text.substr(0, 6);
  std::string digits;
  for (char c : hexField_)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  if (digits.size() != 6) return;
  auto colour = ColorLib::norm("#" + digits);
  if (!colour) return;
  base_ = *ColorLib::hexToRgb(*colour);
  brightness_ = 100;
  becomeCurrent(*colour);
}

bool PaletteModel::chooseColor(std::string_view colour) {
  auto n = ColorLib::norm(colour);
  if (!n) return false;
  setHexFieldText(n->substr(1));
  return true;
}

void PaletteModel::clickCurrentChip() {
  if (armed_) assignToArmed(chipColor_);
}

void PaletteModel::setBrightness(int percent) {
  brightness_ = std::clamp(percent, 0, 100);
  const double f = brightness_ / 100.0;
  const std::string colour = ColorLib::rgbToHex(std::round(base_.r * f), std::round(base_.g * f),
                                                std::round(base_.b * f));
  // The field shows the result without being re-read, so the base colour
  // stays and 100 % gives the chosen colour back.
  hexField_ = colour.substr(1);
  becomeCurrent(colour);
}

void PaletteModel::setStateEnd(Chip c, const std::optional<std::string>& value) {
  (c == Chip::Start ? state_.startColor : state_.endColor) = value;
}

void PaletteModel::armChip(Chip c) { armed_ = c; }

void PaletteModel::assignToArmed(const std::string& colour) {
  const Chip c = *armed_;
  chip(c) = ChipState{colour, false};
  setStateEnd(c, colour);
  brightness_ = 100;
  armed_.reset();
}

void PaletteModel::emptyChip(Chip c) { chip(c) = ChipState{std::nullopt, true}; }

bool PaletteModel::dropOnChip(Chip c, std::string_view text) {
  auto n = ColorLib::norm(text);
  if (!n) return false;
  chip(c) = ChipState{*n, false};
  setStateEnd(c, *n);
  chooseColor(*n);
  return true;
}

void PaletteModel::swapChips(bool withState) {
  std::swap(start_, end_);
  if (withState) std::swap(state_.startColor, state_.endColor);
}

std::string PaletteModel::chipShown(Chip c) const {
  const ChipState& s = chip(c);
  return s.color ? *s.color : std::string(EMPTY_CHIP);
}

std::optional<std::string> PaletteModel::chipValue(Chip c) const {
  const ChipState& s = chip(c);
  if (s.color) return s.color;
  if (s.emptied) return std::string(EMPTY_CHIP);
  return std::nullopt;
}

std::pair<std::string, std::string> PaletteModel::previewEnds() const {
  return {start_.color.value_or(std::string(PREVIEW_START_NONE)),
          end_.color.value_or(std::string(PREVIEW_END_NONE))};
}

bool PaletteModel::eyedropperActive() const { return state_.eyedropperActive; }

void PaletteModel::toggleEyedropper() { state_.eyedropperActive = !state_.eyedropperActive; }

void PaletteModel::pickColor(std::string_view colour) {
  chooseColor(colour);
  state_.eyedropperActive = false;
}

std::string PaletteModel::sizeTooltip() const {
  return "Palette Size: " + std::string(PALETTE_SIZE_STEPS[sizeStep_].label);
}

bool PaletteModel::hasStoredPosition() const { return settings_.get(POSITION_KEY).has_value(); }

PalettePosition PaletteModel::loadPosition() const {
  PalettePosition p;
  auto text = settings_.get(POSITION_KEY);
  if (!text) return p;
  const Json j = Json::parse(*text, nullptr, false);
  if (!j.is_object()) return p;
  auto read = [&](const char* key, int& out) {
    auto it = j.find(key);
    if (it != j.end() && it->is_number() && std::isfinite(it->get<double>()))
      out = static_cast<int>(std::clamp(it->get<double>(), -1e6, 1e6));
  };
  read("left", p.left);
  read("top", p.top);
  return p;
}

void PaletteModel::storePosition(PalettePosition p) {
  Json j = Json::object();
  j["left"] = p.left;
  j["top"] = p.top;
  settings_.set(POSITION_KEY, j.dump());
}

}  // namespace tival
