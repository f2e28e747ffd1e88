#pragma once
#include "document/WaveConfig.h"

namespace tival {

class MessageBus;

// Starts and stops the simulator's wave animation through the message bus.
class WaveAnimationAPI {
 public:
  explicit WaveAnimationAPI(MessageBus& bus) : bus_(bus) {}

  struct Request {
    WaveAction action1;
    WaveAction action2;
    double durationSec = 0;
    bool duringWavePreview = false;
  };

  // Sends `wave_animation`; false (logged) when it could not be built or sent.
  bool triggerWaveAnimation(const Request& request);
  // Sends `wave_stop`: the simulator ends the run and turns every valve off.
  bool stopWaveAnimation();

  // The message `triggerWaveAnimation` sends.
  static Json waveAnimationMessage(const Request& request);

 private:
  MessageBus& bus_;
};

}  // namespace tival
