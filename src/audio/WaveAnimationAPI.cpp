/*
 * Turns a wave request into JSON and posts it on the message bus for the water simulator. A start
 * message carries two actions, a duration and a preview flag; a stop message carries no data. Both
 * senders catch standard exceptions, log them and return false, so a failure reaches the caller as
 * a result.
 */
#include "audio/WaveAnimationAPI.h"

#include <exception>

#include "page/MessageBus.h"
#include "util/Log.h"

namespace tival {
namespace {

Json actionJson(const WaveAction& a) {
  Json modules = Json::array();
  for (const std::string& m : a.individual) {
    // Module numbers travel as integers; anything else is not a module.
    try {
      // `used` tells whether the whole string was a number: "12" is sent as 12, while "12a" stops
      // after 2 of 3 characters and is dropped. Text that isn't a number or overflows an int
      // throws and is dropped too.
      std::size_t used = 0;
      const int n = std::stoi(m, &used);
      if (used == m.size()) modules.push_back(n);
    } catch (const std::exception&) {
    }
  }
  Json j = Json::object();
  j["modules"] = modules;
  // Unset optionals go out as null, so the key is still present.
  j["group"] = a.group ? Json(*a.group) : Json(nullptr);
  j["direction"] = a.direction ? Json(*a.direction) : Json(nullptr);
  j["action"] = a.action ? Json(*a.action) : Json(nullptr);
  j["pulsate"] = a.pulsate;
  return j;
}

}  // namespace

Json WaveAnimationAPI::waveAnimationMessage(const Request& r) {
  Json data = Json::object();
  data["action1"] = actionJson(r.action1);
  data["action2"] = actionJson(r.action2);
  data["duration"] = r.durationSec;
  data["duringWavePreview"] = r.duringWavePreview;
  return {{"type", "wave_animation"}, {"source", "r25_wave_builder"}, {"target", "water"}, {"data", data}};
}

bool WaveAnimationAPI::triggerWaveAnimation(const Request& request) {
  try {
    bus_.post(waveAnimationMessage(request));
    return true;
  } catch (const std::exception& e) {
    Log::error(std::string("Wave animation could not be started: ") + e.what());
    return false;
  }
}

bool WaveAnimationAPI::stopWaveAnimation() {
  try {
    bus_.post({{"type", "wave_stop"}, {"source", "r25_wave_builder"}, {"target", "water"}});
    return true;
  } catch (const std::exception& e) {
    Log::error(std::string("Wave animation could not be stopped: ") + e.what());
    return false;
  }
}

}  // namespace tival
