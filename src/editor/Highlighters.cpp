/*
 * Turns pointer positions over the grid into a Look and passes it to the apply callback. hover
 * builds the next look at a limited rate, while one-shot timers and leave take its parts back
 * later. A repeating poll of isPlaying wipes the look when playback begins, and hover then ignores
 * the pointer until playback stops.
 */
#include "editor/Highlighters.h"

#include "document/RowCatalogue.h"
#include "document/State.h"
#include "ports/Scheduler.h"

namespace tival {
namespace {

// Light children count by parent: MODULE_1 up to but not including PEACOCK_LIGHTS, or the
// Spout/Helix and Dove parents.
bool isNameOnlyRow(int row) {
  const RowSpec& info = rowSpec(row);
  if (info.kind == RowKind::GreenLight || info.kind == RowKind::LightGroup) return true;
  if (info.kind != RowKind::LightChild) return false;
  // Module children, and the Spout/Helix and Dove sides (green rows).
  return (info.parent >= rows::MODULE_1 && info.parent < rows::PEACOCK_LIGHTS) ||
         info.parent == rows::SPOUT_HELIX_LIGHTS || info.parent == rows::DOVE_LIGHTS;
}

}  // namespace

bool Highlighters::tintsRow(int row) {
  if (row < 0 || row >= ROW_COUNT) return false;
  return !isNameOnlyRow(row) && !isCategoryHeader(row) && row != rows::SWEEP_CONTROLS;
}

bool Highlighters::highlightsName(int row) {
  if (row < 0 || row >= ROW_COUNT) return false;
  return isNameOnlyRow(row) || tintsRow(row);
}

Highlighters::Highlighters(State& state, Scheduler& scheduler, std::function<void(const Look&)> apply)
    : state_(state), scheduler_(scheduler), apply_(std::move(apply)) {
  startTimer_ = scheduler_.singleShot(START_DELAY_MS, [this] {
    started_ = true;
    pollTimer_ = scheduler_.repeating(POLL_MS, [this] { pollPlayState(); });
  });
}

Highlighters::~Highlighters() {
  // The callbacks capture this, so none may stay scheduled after destruction.
  for (auto id : {pollTimer_, startTimer_, nameTimer_, headerTimer_, fadeTimer_}) scheduler_.cancel(id);
}

bool Highlighters::isEditMode() const { return !state_.isPlaying; }

void Highlighters::pollPlayState() {
  const bool playing = state_.isPlaying;
  // Clears once per start of playback, on the change from stopped to playing.
  if (playing && !wasPlaying_) clearHighlight();
  wasPlaying_ = playing;
}

void Highlighters::show() {
  if (apply_) apply_(look_);
}

void Highlighters::hover(int row, int col) {
  if (!started_ || !isEditMode() || row < 0) return;
  // Coming back before the fade fires keeps the tint and band.
  scheduler_.cancel(fadeTimer_);
  fadeTimer_ = 0;
  const double now = scheduler_.nowMs();
  Look next = look_;
  // A row change within 16 ms of the last accepted one is dropped, but lastRow_ stays, so the next
  // move there tries again: after 1000, 1010 is ignored and 1016 taken.
  if (row != lastRow_ && now - lastRowMs_ >= THROTTLE_MS) {
    lastRow_ = row;
    lastRowMs_ = now;
    next.tintRow = row;
    next.tint = tintsRow(row);
    if (highlightsName(row)) {
      next.nameRow = row;
      scheduler_.cancel(nameTimer_);
      nameTimer_ = scheduler_.singleShot(OUTLINE_MS, [this] {
        look_.nameRow = -1;
        show();
      });
    }
  }
  // A col of -1 leaves the band as it is.
  if (col >= 0 && col != look_.bandCol && now - lastColMs_ >= THROTTLE_MS) {
    lastColMs_ = now;
    next.bandCol = col;
    next.headerCol = col;
    scheduler_.cancel(headerTimer_);
    headerTimer_ = scheduler_.singleShot(OUTLINE_MS, [this] {
      look_.headerCol = -1;
      show();
    });
  }
  if (!(next == look_)) {
    look_ = next;
    show();
  }
}

void Highlighters::leave() {
  // Forgetting the row lets re-entering the same one light it again.
  lastRow_ = -1;
  scheduler_.cancel(fadeTimer_);
  fadeTimer_ = scheduler_.singleShot(FADE_MS, [this] {
    fadeTimer_ = 0;
    look_.tintRow = -1;
    look_.tint = false;
    look_.bandCol = -1;
    show();
  });
}

void Highlighters::clearHighlight() {
  for (auto* id : {&nameTimer_, &headerTimer_, &fadeTimer_}) {
    scheduler_.cancel(*id);
    *id = 0;
  }
  lastRow_ = -1;
  look_ = Look{};
  show();
}

}  // namespace tival
