/*
 * Keeps the palette's current colour, tiles and gradient chips in step with the shared State and
 * the stored settings. A chosen colour runs from chooseColor through setHexFieldText to
 * becomeCurrent, which updates the header chip, State and the last-colour setting. While a chip is
 * armed, clicks on tiles, harmony colours and the header chip go to assignToArmed instead. User
 * tiles sit in userTiles_, shifted down by LOCKED_TILES, while gradients_ is keyed by the
 * unshifted tile index; the two must change together, followed by savePalette.
 */
#include "colour/PaletteModel.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>

#include "colour/CrayonColors.h"
#include "document/State.h"
#include "ports/SettingsStore.h"
#include "util/Json.h"

namespace tival {

// Indexed directly by tile number, so the order is the grid order and the length must equal
// LOCKED_TILES. The digits carry no "#"; tileColor adds it.
const std::array<DefaultColor, 16> DEFAULT_COLORS = {{
    {"000000", "Off"},         {"FF0000", "Red"},        {"FFA500", "Orange"},       {"FFFF00", "Yellow"},
    {"00FF00", "Green"},       {"0000FF", "Blue"},       {"8B00FF", "Indigo"},       {"EE82EE", "Light Violet"},
    {"FF00FF", "Magenta"},     {"00FFFF", "Cyan"},       {"F5276C", "Hot Pink"},     {"00FF7F", "Spring Green"},
    {"90EE90", "Light Green"}, {"FFCC99", "Light Orange"}, {"FFFFFF", "White"},      {"FFE4B5", "Incandescent"},
}};

// sizeStep_ indexes this table and starts at 0, so the first scale in use is 1.1; cycleSize wraps
// from the last entry back to it.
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
  // Runs last because restoring writes into userTiles_, the chips and State's gradient ends, so
  // state_ and settings_ must already be bound.
  restorePalette();
}

std::optional<std::string> PaletteModel::tileColor(int index) const {
  // This range check also guards the shifted access below: past it, an unlocked index is 16..71
  // and maps to slots 0..55.
  if (index < 0 || index >= TILE_COUNT) return std::nullopt;
  if (isSwatchLocked(index)) return "#" + std::string(DEFAULT_COLORS[index].hex);
  return userTiles_[index - LOCKED_TILES];
}

std::string PaletteModel::tileTooltip(int index) const {
  if (isSwatchLocked(index)) {
    const DefaultColor& d = DEFAULT_COLORS[index];
    return std::string(d.name) + " (#" + std::string(d.hex) + ") | Locked";
  }
  // Gradients are tested before plain colours because a gradient tile also has its start colour in
  // userTiles_ and would otherwise read as a plain tile. The escaped bytes are a right arrow in
  // UTF-8.
  if (auto g = tileGradient(index)) return "Gradient: " + g->start + " \xE2\x86\x92 " + g->end;
  auto colour = tileColor(index);
  return colour ? namedTooltip(*colour) : "Blank";
}

void PaletteModel::clickTile(int index) {
  if (index < 0 || index >= TILE_COUNT) return;
  auto colour = tileColor(index);
  // An armed chip takes a gradient tile's start colour only. A blank tile has nothing to give, so
  // the chip stays armed and the tile stays blank.
  if (armed_) {
    if (colour) assignToArmed(*colour);
    return;
  }
  if (auto g = tileGradient(index)) {
    // The ends go back into the chips; the start is the current colour.
    for (auto [c, end] : {std::pair{Chip::Start, g->start}, std::pair{Chip::End, g->end}}) {
      chip(c) = ChipState{end, false};
      setStateEnd(c, end);
    }
    chooseColor(g->start);
    return;
  }
  // Only a blank user tile gets here, since locked tiles have a colour and bad indexes returned
  // earlier; the shifted index is therefore valid.
  if (!colour) {
    colour = currentForBlankTile();
    if (!colour) return;
    userTiles_[index - LOCKED_TILES] = colour;
    savePalette();
  }
  chooseColor(*colour);
  showHarmony(*colour);
}

void PaletteModel::rightClickTile(int index) {
  if (index < LOCKED_TILES || index >= TILE_COUNT) return;
  // The colour and the gradient go together: a gradient left behind would still be reported by
  // tileGradient for a tile that is now blank.
  userTiles_[index - LOCKED_TILES].reset();
  gradients_.erase(index);
  savePalette();
}

std::optional<GradientEnds> PaletteModel::tileGradient(int index) const {
  auto it = gradients_.find(index);
  if (it == gradients_.end()) return std::nullopt;
  return it->second;
}

void PaletteModel::storeGradientTile() {
  // A chip that was never set has no chipValue, so chipShown supplies dark grey and a gradient can
  // be stored even with untouched chips.
  auto end = [this](Chip c) { return ColorLib::norm(chipValue(c).value_or(chipShown(c))); };
  const auto start = end(Chip::Start), finish = end(Chip::End);
  if (!start || !finish) return;
  for (int i = LOCKED_TILES; i < TILE_COUNT; ++i) {
    if (userTiles_[i - LOCKED_TILES]) continue;
    userTiles_[i - LOCKED_TILES] = *start;
    gradients_[i] = GradientEnds{*start, *finish};
    savePalette();
    return;
  }
}

// --- Stored tiles -------------------------------------------------------------

void PaletteModel::savePalette() {
  // Locked tiles are written too, so a position in either array is the tile index. The same
  // colours go out twice, with "#" under the v5 key and without it under the v4 key. Gradients are
  // keyed by the index as decimal text, such as "16", with their ends stored without "#".
  Json v5 = Json::array(), v4 = Json::array(), gradients = Json::object();
  for (int i = 0; i < TILE_COUNT; ++i) {
    const std::optional<std::string> colour = tileColor(i);
    v5.push_back(colour ? Json(*colour) : Json(nullptr));
    v4.push_back(colour ? Json(colour->substr(1)) : Json(nullptr));
    if (auto g = tileGradient(i)) gradients[std::to_string(i)] = {{"start", g->start.substr(1)}, {"end", g->end.substr(1)}};
  }
  settings_.set(SWATCHES_KEY, v5.dump());
  settings_.set(SWATCHES_V4_KEY, v4.dump());
  // Removing the key when no gradient is left keeps an old set from being applied to plain tiles
  // at the next start.
  if (gradients.empty()) settings_.remove(GRADIENTS_KEY);
  else settings_.set(GRADIENTS_KEY, gradients.dump());
}

namespace {

// "#RRGGBB" from six hex digits with or without "#"; nothing for anything else.
std::optional<std::string> storedColour(const Json& value, bool withHash) {
  // Stricter than ColorLib::norm, which also takes short forms and "rgb(...)". Here the length and
  // each digit must match the written form; norm then only settles the letter case.
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  if (text.size() != (withHash ? 7u : 6u) || (withHash && text[0] != '#')) return std::nullopt;
  for (std::size_t i = withHash ? 1 : 0; i < text.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  return ColorLib::norm(withHash ? text : "#" + text);
}

// The stored tile array, or nothing when it is not one the palette wrote:
// at most 72 elements, each a colour or null.
std::optional<std::vector<std::optional<std::string>>> storedTiles(const std::optional<std::string>& text,
                                                                   bool withHash, int tileCount) {
  if (!text) return std::nullopt;
  const Json j = Json::parse(*text, nullptr, false);
  if (!j.is_array() || j.size() > static_cast<std::size_t>(tileCount)) return std::nullopt;
  std::vector<std::optional<std::string>> tiles;
  for (const Json& e : j) {
    if (e.is_null()) {
      tiles.emplace_back();
      continue;
    }
    auto colour = storedColour(e, withHash);
    // One bad element rejects the whole array, which lets restorePalette try the other key instead
    // of showing a partly filled grid.
    if (!colour) return std::nullopt;
    tiles.push_back(colour);
  }
  return tiles;
}

}  // namespace

void PaletteModel::restorePalette() {
  // Chips first: they come back whatever the tiles hold.
  restoreChip(Chip::Start, START_HEX_KEY);
  restoreChip(Chip::End, END_HEX_KEY);
  auto tiles = storedTiles(settings_.get(SWATCHES_KEY), true, TILE_COUNT);
  // The v4 tiles are read only when the v5 ones are absent or rejected.
  if (!tiles) tiles = storedTiles(settings_.get(SWATCHES_V4_KEY), false, TILE_COUNT);
  if (!tiles) return;
  std::map<int, GradientEnds> gradients;
  if (auto text = settings_.get(GRADIENTS_KEY)) {
    const Json j = Json::parse(*text, nullptr, false);
    if (j.is_object() && j.size() <= static_cast<std::size_t>(TILE_COUNT)) {
      for (const auto& [key, value] : j.items()) {
        int index = -1;
        const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
        // The whole key must be a number: "16" passes, while "16x" stops early and is skipped. The
        // object test matters because value.value() below throws on other JSON types.
        if (ec != std::errc() || end != key.data() + key.size() || !value.is_object()) continue;
        auto start = storedColour(value.value("start", Json()), false);
        auto finish = storedColour(value.value("end", Json()), false);
        if (start && finish) gradients[index] = GradientEnds{*start, *finish};
      }
    }
  }
  // Starting at LOCKED_TILES ignores whatever was stored for the locked tiles. An array shorter
  // than the grid leaves the remaining tiles blank.
  const int count = std::min(TILE_COUNT, static_cast<int>(tiles->size()));
  for (int i = LOCKED_TILES; i < count; ++i) {
    const std::optional<std::string>& colour = (*tiles)[static_cast<std::size_t>(i)];
    if (!colour) continue;
    auto g = gradients.find(i);
    // The gradient's start replaces the stored tile colour, so both records agree even if the
    // settings differ. A gradient whose tile is blank, locked or out of range is dropped, because
    // gradients are looked up only for coloured user tiles.
    userTiles_[i - LOCKED_TILES] = g != gradients.end() ? g->second.start : *colour;
    if (g != gradients.end()) gradients_[i] = g->second;
  }
}

void PaletteModel::restoreChip(Chip c, const char* key) {
  auto text = settings_.get(key);
  if (!text) return;
  // A chip's setting is the bare colour text, not JSON, so it is wrapped as a JSON string to pass
  // the same check as the tiles.
  auto colour = storedColour(Json(*text), true);
  if (!colour) return;
  chip(c) = ChipState{*colour, false};
  setStateEnd(c, *colour);
  brightness_ = 100;
}

// --- Complementary colours ------------------------------------------------------

std::optional<Harmony> PaletteModel::complementaryColors(std::string_view colour) {
  const auto hsl = ColorLib::hexToHSL(colour);
  if (!hsl) return std::nullopt;
  struct Turn {
    std::string_view name;
    double degrees;
  };
  // The order here is the order of the Harmony array, and so the meaning of clickHarmony's index.
  // Hues wrap by fmod: a hue of 300 turned by 180 gives 480, which becomes 120.
  static constexpr Turn TURNS[6] = {{"Complementary", 180}, {"Split Comp 1", 150}, {"Split Comp 2", 210},
                                    {"Triadic 1", 120},     {"Triadic 2", 240},    {"Analogous", 30}};
  Harmony out;
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = {TURNS[i].name, ColorLib::hslToHex(std::fmod(hsl->h + TURNS[i].degrees, 360.0), hsl->s, hsl->l)};
  return out;
}

void PaletteModel::clickHarmony(int i) {
  if (!harmony_ || i < 0 || i >= static_cast<int>(harmony_->size())) return;
  // Copied because showHarmony below replaces the array this entry comes from.
  const HarmonyColor picked = (*harmony_)[static_cast<std::size_t>(i)];
  if (armed_) {
    // Harmony colours are lower case, while chips hold upper case, so norm converts before
    // assigning.
    if (auto n = ColorLib::norm(picked.hex)) assignToArmed(*n);
    return;
  }
  chooseColor(picked.hex);
  // Set after chooseColor, because becomeCurrent clears the note on the way.
  chipNote_ = std::string(picked.name) + ": " + picked.hex;
  showHarmony(picked.hex);
}

std::optional<std::string> PaletteModel::currentForBlankTile() const {
  // The hex field comes first, then a chosen chip colour, then State's active colour. The field
  // starts as "808080", so a blank tile clicked before any choice takes #808080. A three-digit
  // field such as "abc" counts here, although setHexFieldText does not make it current; "12" falls
  // through to the next source.
  if (!hexField_.empty()) {
    if (auto n = ColorLib::norm(hexField_[0] == '#' ? hexField_ : "#" + hexField_)) return n;
  }
  if (chipChosen_) return chipColor_;
  if (state_.activeColor) return ColorLib::norm(*state_.activeColor);
  return std::nullopt;
}

std::string PaletteModel::chipTooltip() const {
  if (!chipNote_.empty()) return chipNote_;
  return chipChosen_ ? "Current Color: " + chipColor_ : std::string();
}

void PaletteModel::becomeCurrent(const std::string& colour) {
  // The note and the colour name belong to the previous colour. Callers that have new ones must
  // set them after this call.
  chipNote_.clear();
  state_.activeColorName.reset();
  chipColor_ = colour;
  chipChosen_ = true;
  state_.activeColor = colour;
  settings_.set(LAST_COLOR_KEY, colour);
}

void PaletteModel::setHexFieldText(const std::string& text) {
  // The cut to six characters comes before the digits are gathered, so "#FF0000" keeps only five
  // digits and changes nothing but the field. That is why chooseColor passes its text without the
  // "#".
  hexField_ = text.substr(0, 6);
  std::string digits;
  for (char c : hexField_)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  if (digits.size() != 6) return;
  auto colour = ColorLib::norm("#" + digits);
  if (!colour) return;
  // The base colour and full brightness are set together, so later brightness changes scale from
  // the newly chosen colour.
  base_ = *ColorLib::hexToRgb(*colour);
  brightness_ = 100;
  becomeCurrent(*colour);
}

bool PaletteModel::chooseColor(std::string_view colour) {
  auto n = ColorLib::norm(colour);
  if (!n) return false;
  // The normalised text has exactly six digits after the "#", so the field accepts it and the
  // colour becomes current.
  setHexFieldText(n->substr(1));
  return true;
}

void PaletteModel::pickNamed(const std::string& name, std::string_view colour) {
  if (!chooseColor(colour)) return;
  // The name and note follow chooseColor because becomeCurrent resets both. With an empty name the
  // note shows the hex alone.
  state_.activeColorName = name;
  chipNote_ = "Current Color: " + (name.empty() ? chipColor_ : name + " (" + chipColor_ + ")");
  showHarmony(chipColor_);
}

void PaletteModel::clickCurrentChip() {
  if (armed_) assignToArmed(chipColor_);
  else showHarmony(chipColor_);
}

void PaletteModel::setBrightness(int percent) {
  brightness_ = std::clamp(percent, 0, 100);
  const double f = brightness_ / 100.0;
  // Scaling starts from base_, not from the current colour, so repeated changes do not add up
  // rounding errors. With a base of 255, 165, 0 at 50 percent, the channels are 127.5, 82.5 and 0,
  // which round to 128, 83 and 0: "#805300".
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
  // armed_ must hold a chip, as reading an empty optional is undefined; the callers test it first.
  // It is reset at the end, so arming lasts for one assignment, and the current colour is not
  // changed.
  const Chip c = *armed_;
  chip(c) = ChipState{colour, false};
  setStateEnd(c, colour);
  settings_.set(c == Chip::Start ? START_HEX_KEY : END_HEX_KEY, colour);
  brightness_ = 100;
  armed_.reset();
}

// The emptied flag separates a cleared chip from one never set: both show dark grey, but only the
// cleared one has a chipValue.
void PaletteModel::emptyChip(Chip c) { chip(c) = ChipState{std::nullopt, true}; }

bool PaletteModel::dropOnChip(Chip c, std::string_view text) {
  auto n = ColorLib::norm(text);
  // Text that is not a colour leaves the chip, State and the current colour untouched.
  if (!n) return false;
  chip(c) = ChipState{*n, false};
  setStateEnd(c, *n);
  chooseColor(*n);
  return true;
}

void PaletteModel::swapChips(bool withState) {
  // Whole ChipState values are exchanged, so an emptied mark moves with its side.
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
  // Only a real colour counts here, so an emptied chip shows the preview's own placeholder rather
  // than the dark grey that chipValue gives.
  return {start_.color.value_or(std::string(PREVIEW_START_NONE)),
          end_.color.value_or(std::string(PREVIEW_END_NONE))};
}

bool PaletteModel::eyedropperActive() const { return state_.eyedropperActive; }

void PaletteModel::toggleEyedropper() { state_.eyedropperActive = !state_.eyedropperActive; }

void PaletteModel::pickColor(std::string_view colour) {
  // The result is ignored on purpose of the mode: the eyedropper ends even when the text is not a
  // colour.
  chooseColor(colour);
  state_.eyedropperActive = false;
}

std::string PaletteModel::sizeTooltip() const {
  return "Palette Size: " + std::string(PALETTE_SIZE_STEPS[sizeStep_].label);
}

// Tests only that some text is stored; loadPosition may still find it unreadable and return the
// defaults.
bool PaletteModel::hasStoredPosition() const { return settings_.get(POSITION_KEY).has_value(); }

PalettePosition PaletteModel::loadPosition() const {
  PalettePosition p;
  auto text = settings_.get(POSITION_KEY);
  if (!text) return p;
  const Json j = Json::parse(*text, nullptr, false);
  if (!j.is_object()) return p;
  // Each coordinate is read by itself and keeps its default when missing or not a finite number:
  // {"left": 100} gives left 100 and top 680. The clamp keeps the cast within int's range.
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
