#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/Grid.h"
#include "document/Marker.h"
#include "document/RowCatalogue.h"
#include "document/TimeFormat.h"
#include "util/Json.h"

namespace tival {

struct CellPos {
  int row = -1;
  int col = -1;
  bool operator==(const CellPos&) const = default;
};

struct Selection {
  bool active = false;
  CellPos start;
  CellPos end;
};

enum class RangeMode : std::uint8_t { None, Copy, Paste, Export };
// Which column a range mode waits for.
enum class RangeStep : std::uint8_t { Start, End };

struct RangeSelection {
  bool active = false;
  RangeMode mode = RangeMode::None;
  RangeStep step = RangeStep::Start;
  int startCol = -1;
  int endCol = -1;
  Json copiedData;  // null until a range has been copied
};

struct LoopState {
  bool active = false;
  bool selecting = false;
  std::optional<double> startTime;
  std::optional<double> endTime;
  bool visualIndicator = false;
};

struct SweepRowIndices {
  int group = -1;
  int speed = -1;
  int direction = -1;
  int distance = -1;
};

struct PeacockLightsRowIndices {
  int parent = -1;
  std::vector<int> children;
};

enum class WaterPerformance : std::uint8_t { Normal, Low };

// The show: everything that is saved (grid, markers, duration), the row
// indices derived from the grid, and its revision. The fountain file, the
// CTL generator and the undo history see only this.
struct Show {
  double durationSec = DEFAULT_DURATION_SEC;
  int totalCols = totalColsForDuration(DEFAULT_DURATION_SEC);
  // Set while a fountain file is being read into the grid: its cell writes
  // are not edits.
  bool isImportingFountain = false;
  Grid gridEls;
  std::vector<int> waterRowSet;  // rows of the WATER category, ascending
  int waterHeaderRowIndex = -1;
  int maxRowIndex = -1;
  SweepRowIndices sweepRowIdx;
  PeacockLightsRowIndices peacockLightsRowIdx;
  int restFountainRowIndex = -1;
  int fireworksSyncRowIndex = -1;
  bool hasColumn0Data = false;
  std::vector<Marker> markers;  // in the order they are shown
  // Every committed edit moves the revision on; saving and loading note
  // the revision the file holds. The show is unsaved while they differ.
  std::uint64_t revision = 0;
  std::uint64_t savedRevision = 0;

  bool hasUnsavedChanges() const { return revision != savedRevision; }
  void markSaved() { savedRevision = revision; }
  int cellCols() const { return totalCols - PLAY_START_COL; }
};

// The editing session around the show: selection, clipboards, modes and
// play state. Nothing of it is saved with the show.
struct Session {
  bool isPlaying = false;
  Selection selection;
  std::optional<Json> clip;
  RangeSelection rangeSelection;
  bool sequenceReadyToPaste = false;
  std::optional<std::string> activeColor;
  // The name the current colour was picked by in the extended palette.
  std::optional<std::string> activeColorName;
  std::optional<std::string> startColor;
  std::optional<std::string> endColor;
  LoopState loop;
  int lastEditedColumn = 0;
  bool markerMode = false;
  std::optional<double> markerStartTime;
  bool lightHelperActive = false;
  bool eyedropperActive = false;
  std::optional<int> activeWaterRow;
  WaterPerformance waterPerformanceMode = WaterPerformance::Normal;
  std::optional<unsigned long long> recoveryAutoSaveInterval;
  // The wave tools' selected Wave-row columns, ascending.
  std::vector<int> waveSelection;
};

// The page's one editor state: the show with its editing session. Modules
// that only read or write the show take a `Show&`.
struct State : Show, Session {};

}  // namespace tival
