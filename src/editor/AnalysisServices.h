#pragma once
#include <functional>
#include <memory>

#include "ports/SampleBuffer.h"

namespace tival {

// What the song analyses of the editor (beat detection, the sweep tempo,
// vocal interpretation) need from the page: the decoded song and the
// threads they run on. Left empty, there is no song and runs are inline.
struct AnalysisServices {
  // The decoded song (nothing when the song was too large to decode).
  std::function<std::shared_ptr<const SampleBuffer>()> song;
  // The song position in seconds.
  std::function<double()> songTime;
  // Runs `work` off the UI thread, then `then` on it.
  std::function<void(std::function<void()> work, std::function<void()> then)> background;
  // Runs `task` on the UI thread soon (progress from a running analysis).
  std::function<void(std::function<void()> task)> post;

  std::shared_ptr<const SampleBuffer> decodedSong() const {
    auto s = song ? song() : nullptr;
    return s && s->length() > 0 && s->sampleRate > 0 && !s->channels.empty() ? s : nullptr;
  }
  void run(std::function<void()> work, std::function<void()> then) const {
    if (background) {
      background(std::move(work), std::move(then));
    } else {
      work();
      then();
    }
  }
};

}  // namespace tival
