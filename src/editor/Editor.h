#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "document/FountainFiles.h"
#include "editor/AnalysisServices.h"
#include "editor/EditTransaction.h"
#include "editor/EditorHost.h"
#include "editor/Sel.h"

namespace tival {

class CellTools;
class ColourOps;
class ColumnPreview;
class CommandCache;
class CTLGenerator;
class Dialogs;
class FilePicker;
class GridOps;
class HostFS;
class MessageBus;
class RangeTransfer;
class Scheduler;
class SpoutHelixExclusion;
class SweepControls;
class Water;
class SongClock;
class WaveAnimationAPI;
class WavePreview;
class WaveSelection;

// The editing core: the show and its editing session, the modules that
// change the show (pointer rules, water levels, colour operations, sweeps,
// cell tools, clipboard and range transfer), the undo history and the
// column preview, connected to each other directly. Every change of the
// show is one EditTransaction begun here; its commit records the undo entry
// and runs the after-stages. What the editor asks of the page goes through
// EditorHost (pop-ups, scrolling, repaints) and Dialogs (messages).
class Editor {
 public:
  struct Services {
    State& state;
    CommandCache& cache;
    CTLGenerator& generator;
    MessageBus& bus;
    Scheduler& scheduler;
    Dialogs& dialogs;
    FilePicker* picker = nullptr;        // range export and import
    HostFS* files = nullptr;             // the song's folder for range files
    WaveAnimationAPI* waves = nullptr;   // the simulator's wave animation
    SongClock* clock = nullptr;          // the song under the wave preview
    std::function<std::int64_t()> nowMs;  // undo entry times (default: the system clock)
    std::function<std::uint32_t()> random;  // undo entry ids (default: seeded randomly)
    AnalysisServices analysis;              // the decoded song for the song analyses
  };

  explicit Editor(Services services);
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // The page around the editor; without one nothing is shown.
  void setHost(EditorHost* host) { host_ = host ? host : &noHost_; }
  EditorHost& host() { return *host_; }

  EditTransaction begin(EditKind kind, std::string label = {}) { return EditTransaction(*this, kind, std::move(label)); }
  // Undoes the `count` newest entries (at least one) as one transaction
  // with the after-stages; returns how many were undone.
  int undo(int count = 1);
  // Redoes the `count` most recently undone entries (at least one) as one
  // transaction with the after-stages; returns how many were redone.
  int redo(int count = 1);
  // What follows the loading of a fountain file into the grid: the undo and
  // redo entries forgotten, the peacock marks, the Spout/Helix look, the
  // simulator reset and the preview at column 0 (the file code runs them in
  // its order).
  FountainFilesHooks loadStages();

  // The clipboard: Mod+C (the selection is cleared once copied), Mod+X and
  // Mod+V (at the selection's top-left, one undo entry).
  void copySelection();
  void cutSelection();
  void pasteSelection();
  // A clipboard-shaped value pasted at (row, col) (saved sequences).
  sel::PasteResult pasteClip(const Json& clip, int row, int col);

  State& state() { return state_; }
  const State& state() const { return state_; }
  CommandCache& cache() { return cache_; }
  MessageBus& bus() { return bus_; }
  Scheduler& scheduler() { return scheduler_; }
  Dialogs& dialogs() { return dialogs_; }
  WaveAnimationAPI* waves() { return waves_; }
  History& history() { return *history_; }
  const History& history() const { return *history_; }
  SpoutHelixExclusion& exclusion() { return *exclusion_; }
  Water& water() { return *water_; }
  ColourOps& colours() { return *colours_; }
  SweepControls& sweeps() { return *sweeps_; }
  CellTools& cellTools() { return *cellTools_; }
  GridOps& pointer() { return *pointer_; }
  RangeTransfer& ranges() { return *ranges_; }
  ColumnPreview& preview() { return *preview_; }
  WaveSelection& waveSelection() { return *waveSelection_; }
  WavePreview& wavePreview() { return *wavePreview_; }
  CTLGenerator& generator() { return generator_; }
  const AnalysisServices& analysis() const { return analysis_; }
  void setAnalysis(AnalysisServices analysis) { analysis_ = std::move(analysis); }

 private:
  friend class EditTransaction;
  // The stages that write cells, run before the undo snapshots.
  void runCellStages(const EditRule& rule, const std::vector<CellPos>& touched, std::optional<int> span0,
                     std::optional<int> span1);
  // Undo and redo: the entries' snapshots put back in one transaction.
  void putBack(EditKind kind, const std::vector<HistoryEntry>& entries);
  // The rest, run after the entry is recorded.
  void runAfterStages(const EditRule& rule, const std::vector<CellPos>& touched, std::optional<int> previewCol,
                      std::optional<int> span0, std::optional<int> span1);

  State& state_;
  CommandCache& cache_;
  CTLGenerator& generator_;
  MessageBus& bus_;
  Scheduler& scheduler_;
  Dialogs& dialogs_;
  WaveAnimationAPI* waves_;
  AnalysisServices analysis_;
  EditorHost noHost_;
  EditorHost* host_ = &noHost_;
  std::unique_ptr<History> history_;
  std::unique_ptr<SpoutHelixExclusion> exclusion_;
  std::unique_ptr<ColumnPreview> preview_;
  std::unique_ptr<Water> water_;
  std::unique_ptr<ColourOps> colours_;
  std::unique_ptr<SweepControls> sweeps_;
  std::unique_ptr<CellTools> cellTools_;
  std::unique_ptr<RangeTransfer> ranges_;
  std::unique_ptr<GridOps> pointer_;
  std::unique_ptr<WaveSelection> waveSelection_;
  std::unique_ptr<WavePreview> wavePreview_;
};

}  // namespace tival
