/*
 * Holds the choices of the wave dialog as two actions plus fireworks, adjustment and preview
 * values, and applies the rules between them as they are changed. The length is counted in whole
 * tenths of a second, one per selected cell, and becomes seconds only on output. Methods that may
 * switch an action to or from wave call recomputeBase, so the total and the timer follow. build
 * gathers the result into a WaveConfig.
 */
#include "editor/WaveDialogModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/TimeFormat.h"

namespace tival {
namespace {

// The groups a chosen group rules out, in both actions.
bool excludes(std::string_view chosen, std::string_view group) {
  auto in = [group](std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), group) != list.end();
  };
  // Groups left out of a list can be combined: odd in one action leaves even enabled for the
  // other, and all-a leaves all-b.
  if (chosen == "all") return in({"all-a", "all-b", "odd", "even", "left", "right"});
  if (chosen == "all-a" || chosen == "all-b") return in({"odd", "even", "left", "right"});
  if (chosen == "odd" || chosen == "even") return in({"all", "all-a", "all-b", "left", "right"});
  if (chosen == "left" || chosen == "right") return in({"all", "all-a", "all-b", "odd", "even"});
  return false;
}

// Sets `slot` to `value`, or clears it when it already holds it; whether it
// is now set.
bool toggleSlot(std::optional<std::string>& slot, std::string_view value) {
  if (slot && *slot == value) {
    slot.reset();
    return false;
  }
  slot = std::string(value);
  return true;
}

}  // namespace

WaveDialogModel::WaveDialogModel(int selectedCells, const std::optional<WaveConfig>& existing)
    : cells_(std::max(0, selectedCells)), baseTenths_(cells_) {
  if (existing) {
    actions_ = {existing->action1, existing->action2};
    // One fireworks value stands for both actions, so the larger pulsate is taken; 0.3 becomes 3
    // tenths, with rounding to absorb the binary error.
    const double pulse = std::max(existing->action1.pulsate, existing->action2.pulsate);
    fireworks_ = std::clamp(static_cast<int>(std::lround(pulse * 10)), 0, MAX_FIREWORKS);
  } else {
    actions_[0].group = "all";
    actions_[0].direction = "none";
    actions_[0].action = "all-on";
    actions_[1].direction = "none";
  }
}

bool WaveDialogModel::anyModules() const {
  return !actions_[0].individual.empty() || !actions_[1].individual.empty();
}

void WaveDialogModel::toggleModule(int i, std::string_view module) {
  // A group in either action locks the modules until it is cleared, and groupEnabled does the
  // reverse.
  if (!moduleEnabled()) return;
  auto& list = actions_[index(i)].individual;
  if (auto it = std::find(list.begin(), list.end(), module); it != list.end()) {
    list.erase(it);
  } else {
    list.emplace_back(module);
    for (WaveAction& a : actions_) a.group.reset();
  }
}

void WaveDialogModel::toggleGroup(int i, std::string_view group) {
  if (!groupEnabled(group)) return;
  if (toggleSlot(actions_[index(i)].group, group))
    for (WaveAction& a : actions_) a.individual.clear();
}

void WaveDialogModel::toggleDirection(int i, std::string_view direction) {
  WaveAction& a = actions_[index(i)];
  if (toggleSlot(a.direction, direction) && direction == "none") {
    // A direction of none goes with all-on. This may take a wave away: with 20 cells and one wave
    // the base falls from 30 to 20.
    a.action = "all-on";
    recomputeBase();
  }
}

void WaveDialogModel::toggleAction(int i, std::string_view action) {
  if (!actionEnabled(action)) return;
  WaveAction& a = actions_[index(i)];
  if (toggleSlot(a.action, action) && (action == "all-on" || action == "all-off")) a.direction = "none";
  // Needed after a clear as well, since switching the last wave off drops its extra 10 tenths.
  recomputeBase();
}

bool WaveDialogModel::moduleEnabled() const { return !actions_[0].group && !actions_[1].group; }

bool WaveDialogModel::groupEnabled(std::string_view group) const {
  if (anyModules()) return false;
  for (const WaveAction& a : actions_)
    if (a.group && excludes(*a.group, group)) return false;
  return true;
}

bool WaveDialogModel::actionEnabled(std::string_view action) const { return action != "all-off" || fireworks_ == 0; }

void WaveDialogModel::setFireworks(int tenths) {
  fireworks_ = std::clamp(tenths, 0, MAX_FIREWORKS);
  for (WaveAction& a : actions_) {
    a.pulsate = fireworks_ / 10.0;
    // all-off cannot stand beside fireworks, so it turns into wave, which can lengthen the base by
    // 10 tenths.
    if (fireworks_ > 0 && a.action == "all-off") a.action = "wave";
  }
  recomputeBase();
}

void WaveDialogModel::setAdjustment(int tenths) { adjustment_ = std::clamp(tenths, -MAX_ADJUSTMENT, MAX_ADJUSTMENT); }

void WaveDialogModel::setExtendPreview(int seconds) { extendPreview_ = std::clamp(seconds, 0, MAX_EXTEND_PREVIEW); }

bool WaveDialogModel::hasPlainWave() const { return actions_[0].action == "wave" || actions_[1].action == "wave"; }

void WaveDialogModel::recomputeBase() { baseTenths_ = cells_ + (hasPlainWave() ? 10 : 0); }

double WaveDialogModel::totalSec() const { return std::max(0, baseTenths_ + adjustment_) / 10.0; }

double WaveDialogModel::timerSec() const { return std::max(1, baseTenths_ + adjustment_) / 10.0; }

std::string WaveDialogModel::totalText() const { return fmt(totalSec()); }

std::string WaveDialogModel::adjustmentText() const {
  char buf[16];
  // The sign is written apart because -7 / 10 is 0 and would lose it; -7 gives -0.7s and 0 gives
  // +0.0s.
  std::snprintf(buf, sizeof buf, "%s%d.%ds", adjustment_ < 0 ? "-" : "+", std::abs(adjustment_) / 10,
                std::abs(adjustment_) % 10);
  return buf;
}

std::string WaveDialogModel::extendText() const { return "+" + std::to_string(extendPreview_) + "s"; }

std::string WaveDialogModel::fireworksText() const {
  return std::to_string(fireworks_ / 10) + "." + std::to_string(fireworks_ % 10) + "s";
}

WaveConfig WaveDialogModel::build(int startCol) const {
  WaveConfig c;
  // extendPreview_ is not carried over; the adjustment goes in through the timer.
  c.action1 = actions_[0];
  c.action2 = actions_[1];
  c.timer = timerSec();
  c.startCol = startCol;
  return c;
}

}  // namespace tival
