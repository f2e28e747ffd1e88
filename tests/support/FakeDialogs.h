/*
 * Stands in for the user in tests: each call notes its message and runs its callback before
 * returning, so the code under test carries on at once. Alerts, button dialogs and prompts share
 * one list; confirmations have their own.
 */
#pragma once
#include <string>
#include <vector>

#include "ports/Dialogs.h"

namespace tival {

// Records every message and answers confirmations with `confirmAnswer`.
class FakeDialogs final : public Dialogs {
 public:
  std::vector<std::string> alerts;
  std::vector<std::string> confirms;
  bool confirmAnswer = true;
  // The prompt's answer; by default its proposed text.
  std::optional<std::optional<std::string>> promptAnswer;

  void show(const std::string&, const std::string& message, std::vector<std::string> buttons,
            std::function<void(const std::string&)> done) override {
    alerts.push_back(message);
    // The first button counts as pressed, or "OK" when the list is empty.
    if (done) done(buttons.empty() ? "OK" : buttons.front());
  }
  void customAlert(const std::string& message, std::function<void()> done) override {
    alerts.push_back(message);
    if (done) done();
  }
  void customConfirm(const std::string& message, std::function<void(bool)> done) override {
    confirms.push_back(message);
    done(confirmAnswer);
  }
  void customPrompt(const std::string&, const std::string& message, const std::string& defaultValue,
                    std::function<void(std::optional<std::string>)> done) override {
    alerts.push_back(message);
    // An outer value holding nullopt answers with no text; only an unset outer value falls back to
    // the default.
    done(promptAnswer ? *promptAnswer : std::optional<std::string>(defaultValue));
  }
  std::string lastAlert() const { return alerts.empty() ? "" : alerts.back(); }
};

}  // namespace tival
