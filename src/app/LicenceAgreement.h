#pragma once
#include <functional>

#include "ports/SettingsStore.h"

namespace tival {

// The licence agreement asked for at start until it is accepted.
class LicenceAgreement {
 public:
  static constexpr const char* ACCEPTED_KEY = "norvane_eula_accepted_v2";

  explicit LicenceAgreement(SettingsStore& settings) : settings_(settings) {}

  bool isAccepted() const { return settings_.get(ACCEPTED_KEY).value_or("") == "true"; }
  void accept() { settings_.set(ACCEPTED_KEY, "true"); }
  // Forgets the acceptance, so the agreement is asked for at next start.
  void reset() { settings_.remove(ACCEPTED_KEY); }

 private:
  SettingsStore& settings_;
};

}  // namespace tival
