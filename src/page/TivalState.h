#pragma once
#include <string>

#include "util/Json.h"

namespace tival {

// The shared status record of the page. Modules keep their own state; this
// is the summary other tools (and the diagnostics) read.
struct TivalState {
  struct Simulator {
    bool isRunning = false;
    int brightness = 100;
    Json formations = Json::array();
  } simulator;
  struct AudioGrid {
    bool isPlaying = false;
    double currentTime = 0;
    double duration = 0;
    Json timeline = Json::array();
  } audioGrid;
  struct ViewOptions {
    bool waveform = true;
    bool beatMarkers = true;
    bool beatDetection = true;
    bool lyrics = true;
  } viewOptions;
};

}  // namespace tival
