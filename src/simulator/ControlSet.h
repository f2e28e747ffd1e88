#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/SimInputs.h"
#include "util/Json.h"

namespace tival {

// The simulator's named controls: its whole input. Every write normalises the
// value the way the page's inputs always did:
//  - levels and ranged numbers are clamped and snapped to their step
//    (7 → 5, 2.6 → 3);
//  - colours are stored as lower-case #rrggbb, anything else as #000000;
//  - a choice outside its list holds no value (reads as empty);
//  - numbers without a range hold any number and read as 0 when empty.
// The set itself never signals: the simulator's control-change entry point
// does that, so a reset can write without signalling where it must.
//
// Names are for the edge (commands, messages, summaries). Each write also
// updates the control's field in inputs(), which is what the frame step reads.
class ControlSet {
 public:
  enum class Kind { Level, Number, Choice, Colour, Flag };

  struct Definition {
    std::string name;
    Kind kind;
    bool hasRange = false;
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;
    std::vector<std::string> choices;
    Json startValue;
  };

  ControlSet();

  bool has(std::string_view name) const { return find(name) >= 0; }
  const Definition* definition(std::string_view name) const;

  // Writes a normalised value; false for an unknown control name.
  bool set(std::string_view name, const Json& value);

  // A level control reads as an integer 0–5; a number reads as 0 when empty.
  int level(std::string_view name) const;
  double number(std::string_view name) const;
  // True when a number control holds a value.
  bool hasNumber(std::string_view name) const;
  // Choice and colour text; empty for an empty choice or an unknown name.
  std::string text(std::string_view name) const;
  bool flag(std::string_view name) const;
  // The stored value as JSON (null when empty), for summaries and hashing.
  Json value(std::string_view name) const;

  const std::vector<Definition>& definitions() const { return definitions_; }

  // Every control's current value as a typed field.
  const SimInputs& inputs() const { return inputs_; }

  // Lower-case #rrggbb, or #000000 for anything that is not a colour.
  static std::string normaliseColour(const Json& value);

 private:
  struct Slot {
    bool isEmpty = true;
    double number = 0.0;
    std::string text;
  };
  // Writes a stored value into its SimInputs field.
  using Binder = std::function<void(SimInputs&, const Definition&, const Slot&)>;

  int find(std::string_view name) const;
  void store(std::size_t index, const Json& value);
  static void normalise(const Definition& def, Slot& slot, const Json& value);
  void bindInputs();

  std::vector<Definition> definitions_;
  // Indexes of definitions_ in name order: lookups halve.
  std::vector<int> byName_;
  std::vector<Slot> slots_;
  std::vector<Binder> binders_;  // one per definition
  SimInputs inputs_;
};

// The controls the edit-mode reset, the batch reset and reset_animation put
// to 0, in their order.
extern const std::vector<std::string> WATER_RESET_CONTROLS;

}  // namespace tival
