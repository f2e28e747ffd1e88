#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/History.h"

namespace tival {

class Editor;

// What an edit is. Each kind has one row in the after-stage table
// (EditTransaction.cpp): its undo entry type, whether it is recorded, and
// which after-stages it runs.
enum class EditKind : std::uint8_t {
  Paint,              // the palette's paint by click of one cell
  PaintGroup,         // a Spout/Helix or Dove parent painted with its children
  ClickPaint,         // the quick paint of a click without the palette (not recorded)
  Fill,
  Fade,
  Gradient,
  GradientOverHeads,  // a gradient whose selection holds a group head row
  Water,              // one water cell
  WaterEach,          // a water rectangle, one undo entry per cell
  WaterSelection,     // the selection's water cells, one undo entry
  Sweep,
  SweepMove,
  MoveWave,
  MoveWater,
  MoveImport,
  MoveLighting,
  NoteMove,
  Note,
  LyricNotes,         // the lines of a lyrics file written into the notes row, one undo entry
  Dmx,
  ResetMark,
  ClearImport,
  Clear,
  ClearReset,
  Paste,
  PasteRange,
  AddWave,            // the Wave Builder's record over a stretch
  RemoveWave,         // a whole wave unmarked
  UnmarkWaveCell,     // one cell of a wave unmarked (Option+press)
  WaveStep,           // an imported sequence step written into a Wave-row cell
  Undo,
  Redo,
  Load,
};

// The after-stages, in the order a commit runs them. The two that write
// cells (group parents, parent transitions) run before the undo snapshots
// are taken, so the cells of theirs that the edit touched (the colour tools
// touch every light row of their columns) are put back by an undo too; the
// rest follow the snapshots.
namespace stage {
enum : std::uint16_t {
  GROUP_PARENTS = 1 << 0,       // group parent indicators of every column with a touched light cell
  PARENT_TRANSITIONS = 1 << 1,  // a module head's colour re-sent where its children's run ends
  SPOUT_HELIX = 1 << 2,         // the Spout/Helix exclusion look, when either row was touched
  SWEEPS = 1 << 3,              // "S" summaries of touched sweep columns and the sweeping marks
  PEACOCK = 1 << 4,             // the peacock light indicators, when a peacock row was touched
  PEACOCK_LATER = 1 << 5,       // the same, debounced, after every edit of the kind (the colour tools' bursts)
  COMMAND_CACHE = 1 << 6,       // cached commands from the lowest touched column on
  REVISION = 1 << 7,            // the show's revision (its unsaved state)
  PREVIEW = 1 << 8,             // the column preview at the column the edit names
  REDRAW = 1 << 9,              // the views repaint the touched area
  ALL = 0x3FF & ~PEACOCK_LATER,
};
}  // namespace stage

// Which group heads the group-parent stage looks at.
enum class GroupScope : std::uint8_t {
  AnyLightRow,   // every column where any light cell was touched
  ModuleChild,   // only columns where a module side cell was touched
};

struct EditRule {
  EditKind kind;
  const char* historyType;  // the undo entry's type
  bool isRecorded;
  bool isEntryPerCell;  // one undo entry per changed cell instead of one in all
  // The entry keeps a change for every touch, changed or not and the same
  // cell again included, once any cell changed (a paste lists one change
  // per written cell; an undo puts the first "before" back last).
  bool keepsEveryTouchedCell;
  std::uint16_t stages;
  GroupScope groupScope;
};

// The table row of a kind.
const EditRule& editRule(EditKind kind);

// The area an edit touched, handed to the views' redraw.
struct TouchedArea {
  int rowMin = -1, rowMax = -1;
  int colMin = -1, colMax = -1;
  bool touchesNotes = false;  // the WATER header row (the notes) changed
  // The looks of every column from colMin on may have changed too (the
  // Spout/Helix exclusion, the sweeping and peacock light marks).
  bool reachesEnd = false;
  bool empty() const { return colMin < 0; }
};

// One change of the show, in the spirit of a command that is begun,
// touched and committed:
//
//   EditTransaction tx = editor.begin(EditKind::Water, "Water • Ring 1 -> A @ Level 3");
//   tx.touch(row, col);           // before the cell changes
//   ... change the cell ...
//   tx.previewAt(col);
//   tx.commit();                  // undo entry, then the after-stages
//
// A cell is snapshotted the first time it is touched, so touching it again
// keeps the first "before" (kinds that list every touch keep each, and an
// undo applies them from the last to the first). Commit drops cells that did not change; with
// nothing changed it records nothing and runs no stage. A transaction that
// is destroyed without a commit puts every touched cell back (an edit that
// fails part-way leaves the grid as it was).
class EditTransaction {
 public:
  EditTransaction(Editor& editor, EditKind kind, std::string label);
  EditTransaction(EditTransaction&& other) noexcept;
  EditTransaction(const EditTransaction&) = delete;
  EditTransaction& operator=(const EditTransaction&) = delete;
  EditTransaction& operator=(EditTransaction&&) = delete;
  ~EditTransaction();

  void touch(int row, int col);
  void touch(const std::vector<CellPos>& cells);
  // Room for `n` more touched cells (an edit that knows its size).
  void reserve(std::size_t n) { before_.reserve(before_.size() + n); }
  // A cell whose change is already known and needs no undo snapshot (an
  // undo putting a snapshot back): it counts as changed for the stages.
  void touchChanged(int row, int col);
  void previewAt(int col) { previewCol_ = col; }
  // The columns the edit is about, when they are not just the touched
  // ones (parent transitions look at these only).
  void setSpan(int c0, int c1) {
    span0_ = c0;
    span1_ = c1;
  }
  // The label of one cell's own entry, for kinds recorded one entry per
  // cell (the others use the transaction's label).
  void labelCell(int row, int col, std::string label);

  // Records and runs the after-stages; returns how many cells changed.
  int commit();
  // Puts every touched cell back and ends the transaction.
  void rollback();

 private:
  void touchSnapshot(int row, int col);
  std::vector<HistoryChange> takeChanges(bool keepEvery);

  Editor* editor_;
  EditKind kind_;
  std::string label_;
  std::vector<CellSnapshot> before_;
  std::vector<CellPos> known_;
  std::unordered_map<std::int64_t, std::size_t> index_;
  std::unordered_map<std::int64_t, std::string> cellLabels_;
  std::optional<int> previewCol_;
  std::optional<int> span0_, span1_;
  bool open_ = true;
};

}  // namespace tival
