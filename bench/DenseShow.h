#pragma once
// The editor around a dense 60-minute show, as the editing benchmarks use it:
// the grid, the command cache, the column preview with its simulator bus and
// wave animation, and the undo history.
#include "editor/ColumnPreview.h"
#include "support/EditorHarness.h"

namespace tival::bench {

struct DenseShow : EditorHarness {
  ColumnPreview& preview = editor.preview();
  History& history = editor.history();

  DenseShow() : EditorHarness(3600, true) {
    sample::fillDenseShow(state);
    editor.exclusion().updateRowStates();
    cache.invalidateAll();
    preview.renderToColumn(35000);  // the first preview replays the show once
  }
};

}  // namespace tival::bench
