#pragma once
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

struct RangeSelection {
  bool active = false;
  std::string mode = "none";  // "none", "copy", "paste" or "export"
  std::string step = "start";  // "start": awaiting the first column, "end": the second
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

// The editor's one state record, shared by the editor modules. The grid is
// `gridEls`; everything else is the editing context around it.
struct State {
  double durationSec = DEFAULT_DURATION_SEC;
  int totalCols = totalColsForDuration(DEFAULT_DURATION_SEC);
  bool isPlaying = false;
  bool isImportingFountain = false;
  Grid gridEls;
  std::vector<int> waterRowSet;  // rows of the WATER category, ascending
  int waterHeaderRowIndex = -1;
  int maxRowIndex = -1;
  SweepRowIndices sweepRowIdx;
  PeacockLightsRowIndices peacockLightsRowIdx;
  int restFountainRowIndex = -1;
  int fireworksSyncRowIndex = -1;
  Selection selection;
  std::optional<Json> clip;
  RangeSelection rangeSelection;
  bool sequenceReadyToPaste = false;
  std::optional<std::string> activeColor;
  std::optional<std::string> startColor;
  std::optional<std::string> endColor;
  LoopState loop;
  int lastEditedColumn = 0;
  bool markerMode = false;
  std::optional<double> markerStartTime;
  bool hasUnsavedChanges = false;
  bool hasColumn0Data = false;
  bool lightHelperActive = false;
  bool eyedropperActive = false;
  std::optional<int> activeWaterRow;
  std::string waterPerformanceMode = "normal";
  std::optional<unsigned long long> recoveryAutoSaveInterval;
  std::vector<Marker> markers;  // in the order they are shown

  int cellCols() const { return totalCols - PLAY_START_COL; }
};

}  // namespace tival
