#pragma once
// The fountain file machinery around a fresh grid of a given length, with no
// file scope and a clock stopped at the epoch, for tests that load and save
// texts and compare what comes out.
#include "document/FountainFiles.h"
#include "document/GridModel.h"
#include "host/FileService.h"
#include "ports/ManualScheduler.h"
#include "ports/SettingsStore.h"
#include "support/FakeDialogs.h"

namespace tival::testing {

struct FileEditor {
  State state;
  CommandCache cache;
  FakeDialogs dialogs;
  MemorySettingsStore settings;
  ManualScheduler scheduler;
  FileService fileScope{{}};
  HostFS hostFs{fileScope, &dialogs};
  FountainFiles files{state, cache, hostFs, dialogs, settings, scheduler};
  explicit FileEditor(double seconds = 5.0) {
    setDuration(state, seconds);
    build(state);
    files.setClock([] { return std::chrono::system_clock::time_point(); });
  }
};

}  // namespace tival::testing
