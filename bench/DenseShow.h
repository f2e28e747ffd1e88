#pragma once
// The editor around a dense 60-minute show, as the editing benchmarks use it:
// the grid, the command cache, the column preview with its simulator bus and
// the undo history.
#include "../tests/support/SampleShows.h"
#include "app/MessageBus.h"
#include "audio/WaveAnimationAPI.h"
#include "ctl/CTLGenerator.h"
#include "editor/ColumnPreview.h"
#include "editor/History.h"
#include "ports/ManualScheduler.h"

namespace tival::bench {

struct DenseShow {
  ManualScheduler clock;
  State state;
  CommandCache cache;
  WaveConfigCache configs;
  CTLGenerator gen{state, cache, configs};
  MessageBus bus{&clock};
  WaveAnimationAPI waves{bus};
  ColumnPreview preview{state, gen, bus, &waves, clock};
  History history{state, [] { return std::int64_t{0}; }};

  DenseShow() {
    sample::makeShow(state, 3600);
    sample::fillDenseShow(state);
    preview.renderToColumn(35000);  // the first preview replays the show once
  }
};

}  // namespace tival::bench
