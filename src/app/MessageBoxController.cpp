/*
 * Turns each kind of question into a request paired with a callback that translates the pressed
 * button into that question's own answer. Requests pass through enqueue, which presents one at
 * once or queues it, and both answer and escape end in finish, which closes the box, opens the
 * next request and then reports the result.
 */
#include "app/MessageBoxController.h"

namespace tival {

void MessageBoxController::show(const std::string& title, const std::string& message,
                                std::vector<std::string> buttons,
                                std::function<void(const std::string&)> done) {
  // At least one button must exist, because the fallbacks here and in answer use size() - 1, which
  // would wrap round on an empty list.
  if (buttons.empty()) buttons.push_back("OK");
  MessageBoxRequest req{title, message, buttons, false, {}};
  enqueue({std::move(req), [buttons, done](std::optional<std::size_t> index, const std::string&) {
             // Escape counts as the last (cancelling) button.
             const std::size_t i = index.value_or(buttons.size() - 1);
             if (done) done(buttons[i < buttons.size() ? i : buttons.size() - 1]);
           }});
}

void MessageBoxController::customAlert(const std::string& message, std::function<void()> done) {
  enqueue({{"Message", message, {"OK"}, false, {}},
           [done](std::optional<std::size_t>, const std::string&) {
             if (done) done();
           }});
}

void MessageBoxController::customConfirm(const std::string& message, std::function<void(bool)> done) {
  enqueue({{"Confirm", message, {"OK", "Cancel"}, false, {}},
           [done](std::optional<std::size_t> index, const std::string&) {
             // Escape arrives without an index and so counts as a refusal.
             if (done) done(index && *index == 0);
           }});
}

void MessageBoxController::customPrompt(const std::string& title, const std::string& message,
                                        const std::string& defaultValue,
                                        std::function<void(std::optional<std::string>)> done) {
  enqueue({{title, message, {"OK", "Cancel"}, true, defaultValue},
           [done](std::optional<std::size_t> index, const std::string& text) {
             if (!done) return;
             // OK on an empty field gives an empty string, while cancelling gives nullopt, so
             // callers can tell the two apart.
             if (index && *index == 0) done(text);
             else done(std::nullopt);
           }});
}

void MessageBoxController::enqueue(Pending pending) {
  if (current_) {
    waiting_.push_back(std::move(pending));
    return;
  }
  current_ = std::move(pending);
  presenter_.present(current_->request);
}

void MessageBoxController::answer(std::size_t index, const std::string& fieldText) {
  if (!current_) return;
  // An index past the end becomes the last button: 5 with OK and Cancel becomes 1, which is
  // Cancel.
  if (index >= current_->request.buttons.size()) index = current_->request.buttons.size() - 1;
  finish(index, fieldText);
}

void MessageBoxController::escape() { finish(std::nullopt, {}); }

void MessageBoxController::finish(std::optional<std::size_t> index, const std::string& text) {
  if (!current_) return;
  // Moved out first, since current_ is cleared and may be refilled before the callback runs.
  Pending done = std::move(*current_);
  current_.reset();
  presenter_.dismiss();
  // The next request opens before this one's callback runs, so a callback
  // that asks again queues behind requests made earlier.
  if (!waiting_.empty()) {
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
    presenter_.present(current_->request);
  }
  done.resolve(index, text);
}

}  // namespace tival
