// Every stored setting the program reads back, filled from arbitrary bytes
// (values separated by NUL), then read by the code that owns it. Settings
// files are edited by hand and by other versions; no value may crash.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "app/LicenceAgreement.h"
#include "app/WindowSizeStore.h"
#include "audio/Transport.h"
#include "colour/PaletteModel.h"
#include "document/GridModel.h"
#include "document/State.h"
#include "ports/ManualScheduler.h"
#include "ports/SettingsStore.h"
#include "simulator/LoadControl.h"
#include "simulator/Simulator.h"
#include "simulator/ViewSettings.h"
#include "support/FakeSongClock.h"

// Each input starts from its own empty store and fresh objects, so apart from the log switch
// nothing set up here carries over to the next input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tival;
  silenceLogOnce();
  // The order here decides which piece of the input fills which setting, so moving or inserting a
  // key changes what saved inputs exercise.
  static const char* const KEYS[] = {
      WindowSizeStore::KEY, "palettePosition", "palette.lastColor", LoadControl::SETTING_KEY,
      ViewSettings::WATER_BRIGHTNESS_KEY, ViewSettings::BACKGROUND_BRIGHTNESS_KEY, ViewSettings::HEIGHT_KEY,
      "markerMode", "waterPerformanceMode", LicenceAgreement::ACCEPTED_KEY, "jumpBackSec", "jumpFwdSec"};
  MemorySettingsStore settings;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  // The bytes "12", NUL, NUL, "abc" store "12" under the first key, an empty string under the
  // second and "abc" under the third, then stop. Later keys stay unset, so short inputs also try
  // missing settings.
  for (const char* key : KEYS) {
    const std::size_t end = rest.find('\0');
    settings.set(key, std::string(rest.substr(0, end)));
    // Without a further NUL, the substr above has already taken all the remaining bytes.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }

  // Declared before the clock, transport and simulator that are given it, so it is destroyed after
  // them.
  ManualScheduler scheduler;
  (void)WindowSizeStore(settings, scheduler).restore();
  (void)ViewSettings::brightnessPercentFromSetting(settings.get(ViewSettings::WATER_BRIGHTNESS_KEY));
  (void)ViewSettings::brightnessPercentFromSetting(settings.get(ViewSettings::BACKGROUND_BRIGHTNESS_KEY));
  (void)ViewSettings::heightFromSetting(settings.get(ViewSettings::HEIGHT_KEY));
  (void)LicenceAgreement(settings).isAccepted();
  State state;
  applyStoredPreferences(state, settings);
  (void)PaletteModel(state, settings).loadPosition();
  testing::FakeSongClock clock(scheduler);
  Transport transport(state, clock, scheduler, settings);
  transport.initControls();
  Simulator simulator(scheduler, &settings);
  return 0;
}
