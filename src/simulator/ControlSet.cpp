/*
 * Keeps a fixed table of named controls, cleans each incoming JSON value by its control's kind and
 * range, and holds the result twice: in a slot that is read back by name, and in a typed field of
 * inputs_. The constructor builds the table, a sorted name index and one binder per control, then
 * stores the start values. A later change enters through set(), where find() gives the control's
 * index, normalise() rewrites the slot and the binder copies it into its field. Definitions, slots
 * and binders share that index, so the table must keep its order once built.
 */
#include "simulator/ControlSet.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace tival {

// Each name here must also exist in makeDefinitions(), since set() stores nothing under an unknown
// name. These are 0–5 levels except curtainDuration, which is a number without a range.
const std::vector<std::string> WATER_RESET_CONTROLS = {
    "r1o", "r1e", "r3o", "r3e", "r4o", "r4e", "r5o", "r5e", "candOdd", "candEven",
    "swOdd", "swEven", "peacockHeight", "helixHeight", "spoutHeight", "dovesHeight", "bazHeight",
    "curtainDuration"};

namespace {

using Kind = ControlSet::Kind;

// A step of 1 makes normalise() round to whole levels, so 2.5 is stored as 3, 9 as 5 and
// unreadable input as 0.
ControlSet::Definition level(const std::string& name) {
  return {name, Kind::Level, true, 0, 5, 1, {}, 0};
}
// The start value also passes through normalise(), so it has to lie on the grid of steps counted
// from min, or the control starts at a neighbouring step.
ControlSet::Definition ranged(const std::string& name, double min, double max, double step,
                              double start) {
  return {name, Kind::Number, true, min, max, step, {}, start};
}
// With no range there is no clamping or rounding, and unreadable input leaves the slot empty
// instead of falling back to a bound.
ControlSet::Definition number(const std::string& name, double start) {
  return {name, Kind::Number, false, 0, 0, 0, {}, start};
}
ControlSet::Definition colour(const std::string& name, const char* start) {
  return {name, Kind::Colour, false, 0, 0, 0, {}, start};
}
// The order of the choices matters: the position in this list is the number that bindInputs()
// casts to an enum. A start text outside the list would leave the control empty.
ControlSet::Definition choice(const std::string& name, std::vector<std::string> choices,
                              const char* start) {
  return {name, Kind::Choice, false, 0, 0, 0, std::move(choices), start};
}

// Names must be unique. Of two equal ones, find() would reach only one, the other would get no
// binder, and the constructor would throw. The order of the entries is free, as lookups go through
// the sorted index.
std::vector<ControlSet::Definition> makeDefinitions() {
  std::vector<ControlSet::Definition> d;
  for (const char* ring : {"r1", "r3", "r4", "r5"}) {
    d.push_back(level(std::string(ring) + "o"));
    d.push_back(level(std::string(ring) + "e"));
  }
  d.push_back(level("swOdd"));
  d.push_back(level("swEven"));
  d.push_back(choice("swMode", {"off", "short", "long"}, "off"));
  d.push_back(choice("swTempo",
                     {"Stop", "Largo", "Adagio", "Andante", "Moderato", "Allegretto", "Allegro",
                      "Presto"},
                     "Moderato"));
  d.push_back(choice("swDir", {"together", "opposing"}, "together"));
  d.push_back(level("candOdd"));
  d.push_back(level("candEven"));
  d.push_back(level("peacockHeight"));
  d.push_back(ranged("peacockTurb", 0, 100, 1, 0));
  d.push_back(level("helixHeight"));
  d.push_back(ranged("helixSpeed", 0, 2, 0.1, 0));
  d.push_back(level("bazHeight"));
  d.push_back(ranged("bazLife", 0.02, 5.0, 0.01, 0.80));
  d.push_back(level("dovesHeight"));
  d.push_back(ranged("dovesSpeed", 0, 2, 0.1, 0));
  d.push_back(level("spoutHeight"));
  d.push_back(number("simSpacing", 190));
  d.push_back(number("simWidth", 1.2));
  d.push_back(number("simParticleSize", 1.0));
  d.push_back(number("curtainDuration", 5.30));
  d.push_back(number("curtainRamp", 0.20));
  d.push_back(number("curtainHold", 0.2));
  d.push_back(number("curtainSpacing", 26));
  d.push_back({"curtainBoth", Kind::Flag, false, 0, 0, 0, {}, true});
  // The colour names count from 1 while the fields they feed count from 0. The range must agree
  // with SimInputs::MODULES, or bindInputs() throws for a missing or unbound control.
  for (int m = 1; m <= 7; ++m) {
    d.push_back(colour("m" + std::to_string(m) + "L", "#000000"));
    d.push_back(colour("m" + std::to_string(m) + "R", "#000000"));
  }
  d.push_back(colour("peacockGroup", "#000000"));
  for (int f = 0; f < 6; ++f) d.push_back(colour("pf" + std::to_string(f), "#000000"));
  const double tilts[6] = {138, 82, 27, -22, -64, -116};
  for (int f = 0; f < 6; ++f) d.push_back(ranged("pt" + std::to_string(f), -180, 180, 1, tilts[f]));
  d.push_back(colour("spoutHelixLeft", "#ffffff"));
  d.push_back(colour("spoutHelixRight", "#ffffff"));
  d.push_back(colour("doveLeft", "#000000"));
  d.push_back(colour("doveRight", "#000000"));
  return d;
}

// Numbers arrive from messages as JSON numbers or as text ("3", "0.5").
std::optional<double> toNumber(const Json& value) {
  if (value.is_number()) return value.get<double>();
  // A boolean sent to a numeric control counts as 1 or 0, so true sets a level to 1.
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    const char* begin = s.c_str();
    while (*begin && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    // Empty or blank text means no number, which is different from 0 for a control without a
    // range.
    if (!*begin) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    while (end && *end && std::isspace(static_cast<unsigned char>(*end))) ++end;
    // The whole text must be one finite number: "3px" fails on its tail, "abc" because nothing was
    // read, and "inf" or "1e999" because the result is not finite.
    if (end == begin || (end && *end) || !std::isfinite(v)) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

// A number or boolean becomes its JSON text, while null becomes the empty text, which matches none
// of the listed choices and so empties a choice control.
std::string toText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  return value.dump();
}

// The reading rules shared by the by-name reads and the typed fields.
int levelOf(bool isEmpty, double number) {
  // Halves round up, and the clamp comes before the cast so that a huge number cannot overflow
  // int. The rounding matters when level() is asked for a control without a range: 1.2 reads as 1
  // and 190 as 5.
  if (isEmpty) return 0;
  return static_cast<int>(std::clamp(std::floor(number + 0.5), 0.0, 5.0));
}

double numberOf(bool isEmpty, double number) { return isEmpty ? 0.0 : number; }

// A stored colour is always lower-case #rrggbb.
std::uint32_t packColour(const std::string& text) {
  std::uint32_t packed = 0;
  // Skips the '#' and shifts in four bits per digit, giving 0xRRGGBB. For "#00001a" the last two
  // digits give 1, then 1 * 16 + 10 = 26. An upper-case digit would come out wrong, so the text
  // must have passed normaliseColour().
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    packed = (packed << 4) | static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  return packed;
}

// Position in the choice list; -1 for an empty choice.
int choiceIndex(const ControlSet::Definition& def, bool isEmpty, const std::string& text) {
  if (isEmpty) return -1;
  const auto it = std::find(def.choices.begin(), def.choices.end(), text);
  return it == def.choices.end() ? -1 : static_cast<int>(it - def.choices.begin());
}

}  // namespace

// slots_ takes its size from definitions_, so definitions_ must be declared before it in the
// class. In the body the order matters too: bindInputs() looks names up in the sorted index, and
// store() calls the binders.
ControlSet::ControlSet() : definitions_(makeDefinitions()), slots_(definitions_.size()) {
  byName_.resize(definitions_.size());
  // Sorts indices rather than the definitions themselves, so a control's index stays the same in
  // the table, the slots and the binders.
  for (std::size_t i = 0; i < byName_.size(); ++i) byName_[i] = static_cast<int>(i);
  std::sort(byName_.begin(), byName_.end(), [this](int a, int b) { return definitions_[a].name < definitions_[b].name; });
  bindInputs();
  // Start values take the same path as later changes, so inputs_ is filled before the constructor
  // returns.
  for (std::size_t i = 0; i < definitions_.size(); ++i) store(i, definitions_[i].startValue);
}

// Gives each control the function that copies its slot into its field of SimInputs. A name without
// a control, or a control without a binder, throws here, so a new control needs both its
// definition and a bind() line.
void ControlSet::bindInputs() {
  binders_.assign(definitions_.size(), nullptr);
  auto bind = [this](const std::string& name, Binder binder) {
    const int i = find(name);
    if (i < 0) throw std::logic_error("no control " + name + " to bind");
    binders_[static_cast<std::size_t>(i)] = std::move(binder);
  };
  using Levels = std::array<int, SimInputs::RINGS>;
  using ModuleColours = std::array<std::uint32_t, SimInputs::MODULES>;
  // These helpers return closures that hold the member pointer and index by value, so they stay
  // valid after this function returns. The SimInputs to write to is passed in at each call.
  auto levelField = [](int SimInputs::*field) -> Binder {
    return [field](SimInputs& in, const Definition&, const Slot& s) { in.*field = levelOf(s.isEmpty, s.number); };
  };
  auto ringLevel = [](Levels SimInputs::*field, int ring) -> Binder {
    return [field, ring](SimInputs& in, const Definition&, const Slot& s) {
      (in.*field)[ring] = levelOf(s.isEmpty, s.number);
    };
  };
  auto numberField = [](double SimInputs::*field) -> Binder {
    return [field](SimInputs& in, const Definition&, const Slot& s) { in.*field = numberOf(s.isEmpty, s.number); };
  };
  auto freeNumberField = [](FreeNumber SimInputs::*field) -> Binder {
    return [field](SimInputs& in, const Definition&, const Slot& s) {
      // The second part tells an empty input from a real zero: empty gives {0, false}, while a
      // stored 0 gives {0, true}.
      in.*field = {numberOf(s.isEmpty, s.number), !s.isEmpty};
    };
  };
  auto colourField = [](std::uint32_t SimInputs::*field) -> Binder {
    return [field](SimInputs& in, const Definition&, const Slot& s) { in.*field = packColour(s.text); };
  };
  auto sideColour = [](ModuleColours SimInputs::*field, int module) -> Binder {
    return [field, module](SimInputs& in, const Definition&, const Slot& s) {
      (in.*field)[static_cast<std::size_t>(module)] = packColour(s.text);
    };
  };

  // Must list the same prefixes as makeDefinitions(). The position is the ring index, so "r3o"
  // fills ringLevelA[1] and "r3e" fills ringLevelB[1].
  const char* const rings[SimInputs::RINGS] = {"r1", "r3", "r4", "r5"};
  for (int r = 0; r < SimInputs::RINGS; ++r) {
    bind(std::string(rings[r]) + "o", ringLevel(&SimInputs::ringLevelA, r));
    bind(std::string(rings[r]) + "e", ringLevel(&SimInputs::ringLevelB, r));
  }
  bind("swOdd", levelField(&SimInputs::sweepLevelA));
  bind("swEven", levelField(&SimInputs::sweepLevelB));
  // The list position is cast straight to the enum, so the enumerators must follow the order of
  // the choices, with -1 standing for an empty choice. Here "off", "short" and "long" give 0, 1
  // and 2. The tempo and direction binders below rely on the same rule.
  bind("swMode", [](SimInputs& in, const Definition& d, const Slot& s) {
    in.sweepMode = static_cast<SweepMode>(choiceIndex(d, s.isEmpty, s.text));
  });
  bind("swTempo", [](SimInputs& in, const Definition& d, const Slot& s) {
    in.sweepTempo = static_cast<SweepTempo>(choiceIndex(d, s.isEmpty, s.text));
  });
  bind("swDir", [](SimInputs& in, const Definition& d, const Slot& s) {
    in.sweepDirection = static_cast<SweepDirection>(choiceIndex(d, s.isEmpty, s.text));
  });
  bind("candOdd", levelField(&SimInputs::candelabraLevelA));
  bind("candEven", levelField(&SimInputs::candelabraLevelB));
  bind("peacockHeight", levelField(&SimInputs::peacockLevel));
  bind("peacockTurb", numberField(&SimInputs::peacockTurbulence));
  bind("helixHeight", levelField(&SimInputs::helixLevel));
  bind("helixSpeed", numberField(&SimInputs::helixSpeed));
  bind("bazHeight", levelField(&SimInputs::bazookaLevel));
  bind("bazLife", numberField(&SimInputs::bazookaLife));
  bind("dovesHeight", levelField(&SimInputs::dovesLevel));
  bind("dovesSpeed", numberField(&SimInputs::dovesSpeed));
  bind("spoutHeight", levelField(&SimInputs::spoutLevel));
  bind("simSpacing", freeNumberField(&SimInputs::moduleSpacing));
  bind("simWidth", freeNumberField(&SimInputs::strokeWidth));
  bind("simParticleSize", freeNumberField(&SimInputs::particleSize));
  bind("curtainDuration", freeNumberField(&SimInputs::curtainDuration));
  bind("curtainRamp", freeNumberField(&SimInputs::curtainRamp));
  bind("curtainHold", freeNumberField(&SimInputs::curtainHold));
  bind("curtainSpacing", freeNumberField(&SimInputs::curtainSpacing));
  bind("curtainBoth", [](SimInputs& in, const Definition&, const Slot& s) {
    in.isCurtainBoth = !s.isEmpty && s.number != 0;
  });
  for (int m = 0; m < SimInputs::MODULES; ++m) {
    bind("m" + std::to_string(m + 1) + "L", sideColour(&SimInputs::moduleLeft, m));
    bind("m" + std::to_string(m + 1) + "R", sideColour(&SimInputs::moduleRight, m));
  }
  bind("peacockGroup", colourField(&SimInputs::peacockGroup));
  for (int f = 0; f < SimInputs::FIXTURES; ++f) {
    bind("pf" + std::to_string(f), [f](SimInputs& in, const Definition&, const Slot& s) {
      in.fixtureColour[static_cast<std::size_t>(f)] = packColour(s.text);
    });
    bind("pt" + std::to_string(f), [f](SimInputs& in, const Definition&, const Slot& s) {
      in.fixtureTilt[static_cast<std::size_t>(f)] = numberOf(s.isEmpty, s.number);
    });
  }
  bind("spoutHelixLeft", colourField(&SimInputs::spoutHelixLeft));
  bind("spoutHelixRight", colourField(&SimInputs::spoutHelixRight));
  bind("doveLeft", colourField(&SimInputs::doveLeft));
  bind("doveRight", colourField(&SimInputs::doveRight));
  // store() calls the binder without testing it, so a gap has to be caught here.
  for (std::size_t i = 0; i < binders_.size(); ++i) {
    if (!binders_[i]) throw std::logic_error("control " + definitions_[i].name + " has no input field");
  }
}

// Binary search over the sorted names, returning an index into definitions_ or -1. The search
// stops at the first name not less than the one asked for, so equality must still be checked:
// "r2o" lands on "r3e".
int ControlSet::find(std::string_view name) const {
  const auto it = std::lower_bound(byName_.begin(), byName_.end(), name,
                                   [this](int i, std::string_view n) { return definitions_[i].name < n; });
  return it != byName_.end() && definitions_[*it].name == name ? *it : -1;
}

// Returns null for an unknown name. The pointer leads into definitions_, so it lasts only as long
// as that table is left in place.
const ControlSet::Definition* ControlSet::definition(std::string_view name) const {
  const int i = find(name);
  return i < 0 ? nullptr : &definitions_[i];
}

// Returns seven characters, '#' and six lower-case hex digits, which packColour() depends on.
// "#FF8000" becomes "#ff8000", while the short form "#fff", a bad digit or a value that is not
// text becomes black.
std::string ControlSet::normaliseColour(const Json& value) {
  if (!value.is_string()) return "#000000";
  std::string s = value.get<std::string>();
  if (s.size() != 7 || s[0] != '#') return "#000000";
  for (std::size_t i = 1; i < 7; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return "#000000";
    s[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
  }
  return s;
}

void ControlSet::store(std::size_t index, const Json& value) {
  // The slot must be rewritten first, because the binder reads the new value from it.
  normalise(definitions_[index], slots_[index], value);
  binders_[index](inputs_, definitions_[index], slots_[index]);
}

// Replaces the slot's old value even when the input cannot be read. Colours and choices are kept
// in text, the other kinds in number.
void ControlSet::normalise(const Definition& def, Slot& slot, const Json& value) {
  switch (def.kind) {
    case Kind::Level:
    case Kind::Number: {
      std::optional<double> v = toNumber(value);
      if (!def.hasRange) {
        slot.isEmpty = !v.has_value();
        slot.number = v.value_or(0.0);
        return;
      }
      // A ranged input never holds "nothing": unreadable input sits at the
      // bottom of the range.
      double x = v.value_or(def.min);
      x = std::clamp(x, def.min, def.max);
      if (def.step > 0) {
        // Steps are counted from min, not from zero. With min 0.02 and step 0.01, an input of
        // 1.234 is 121.4 steps up, rounds to 121 and gives 1.23.
        const double steps = std::floor((x - def.min) / def.step + 0.5);
        x = def.min + steps * def.step;
        // Keep the decimal value clean (0.1 steps must read back as 0.3, not
        // 0.30000000000000004), then clamp again after rounding.
        x = std::round(x * 1e6) / 1e6;
        x = std::clamp(x, def.min, def.max);
      }
      slot.isEmpty = false;
      slot.number = x;
      return;
    }
    case Kind::Colour:
      slot.isEmpty = false;
      slot.text = normaliseColour(value);
      return;
    case Kind::Choice: {
      const std::string text = toText(value);
      const bool isListed =
          std::find(def.choices.begin(), def.choices.end(), text) != def.choices.end();
      // A text outside the list clears the choice rather than keeping the previous one, and the
      // binder then passes on -1.
      slot.isEmpty = !isListed;
      slot.text = isListed ? text : std::string();
      return;
    }
    case Kind::Flag:
      slot.isEmpty = false;
      // Anything but a boolean is read as a number, so 2 and "1" switch the flag on, while "0",
      // null and unreadable text switch it off.
      slot.number = (value.is_boolean() ? value.get<bool>() : toNumber(value).value_or(0) != 0) ? 1 : 0;
      return;
  }
}

// False means only that the name is unknown. A known control returns true even if its value was
// unreadable and was replaced by a fallback.
bool ControlSet::set(std::string_view name, const Json& value) {
  const int i = find(name);
  if (i < 0) return false;
  store(static_cast<std::size_t>(i), value);
  return true;
}

int ControlSet::level(std::string_view name) const {
  const int i = find(name);
  return i < 0 ? 0 : levelOf(slots_[i].isEmpty, slots_[i].number);
}

double ControlSet::number(std::string_view name) const {
  const int i = find(name);
  return i < 0 ? 0.0 : numberOf(slots_[i].isEmpty, slots_[i].number);
}

// Looks only at whether the slot is filled, whatever the control's kind, so it is also true for a
// colour.
bool ControlSet::hasNumber(std::string_view name) const {
  const int i = find(name);
  return i >= 0 && !slots_[i].isEmpty;
}

std::string ControlSet::text(std::string_view name) const {
  const int i = find(name);
  if (i < 0 || slots_[i].isEmpty) return {};
  return slots_[i].text;
}

// Works on numeric controls as well: a level of 3 reads as true and a level of 0 as false.
bool ControlSet::flag(std::string_view name) const {
  const int i = find(name);
  return i >= 0 && !slots_[i].isEmpty && slots_[i].number != 0;
}

// Gives null both for an unknown name and for an empty slot. Passing that null back to set()
// empties a choice or a number without a range again, so such values survive a round trip.
Json ControlSet::value(std::string_view name) const {
  const int i = find(name);
  if (i < 0 || slots_[i].isEmpty) return nullptr;
  switch (definitions_[i].kind) {
    case Kind::Colour:
    case Kind::Choice:
      return slots_[i].text;
    case Kind::Flag:
      return slots_[i].number != 0;
    default:
      return slots_[i].number;
  }
}

}  // namespace tival
