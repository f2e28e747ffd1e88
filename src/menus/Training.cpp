/*
 * Holds the list of training lessons, builds the address of a lesson's video and keeps the user's
 * progress in the settings store. A lesson is known by its position in the list, both in memory
 * and in the stored values. The constructor reads the progress once, and each later change is
 * written back straight away.
 */
#include "menus/Training.h"

#include <cctype>
#include <charconv>

#include "ports/SettingsStore.h"
#include "util/Json.h"

namespace tival {

const std::vector<Lesson>& trainingLessons() {
  // Saved progress refers to these positions, so inserting or reordering lessons changes what the
  // stored values mean.
  static const std::vector<Lesson> lessons = {
      {"Welcome To Tival", "Lesson_ 1.mp4"},
      {"Installing the Software", "Lesson_2 .mp4"},
      {"Opening a Song", "Lesson_3.mp4"},
      {"Markers", "Lesson_4.mp4"},
      {"Timeline", "Lesson_5.mp4"},
      {"Working with Water", "Lesson_6.mp4"},
      {"Expanding The Grid", "Lesson_7.mp4"},
      {"Cut - Copy - Paste", "Lesson_8.mp4"},
      {"Sweeps and Motion", "Lesson_9.mp4"},
      {"Spout and Helix", "Lesson_10.mp4"},
      {"Wave Builder", "Lesson_11.mp4"},
      {"Import Waves", "Lesson_12.mp4"},
      {"Palettes", "Lesson_13.mp4"},
      {"Painting Lights", "Lesson_14.mp4"},
      {"Layered Lighting Effects", "Lesson_15.mp4"},
      {"Advanced Lighting", "Lesson_16.mp4"},
      {"Sequences", "Lesson_17.mp4"},
      {"Lyrics Helper", "Lesson_18.mp4"},
      {"Presentation Mode", "Lesson_19.mp4"},
      {"Record Video", "Lesson_20.mp4"},
      {"Submitting a Song", "Lesson_21.mp4"},
      {"Making a Backup", "Lesson_22.mp4"},
      {"Optimizing the Simulator", "Lesson_23.mp4"},
      {"Join Us On Slack", "Lesson_24.mp4"},
      {"Download Tival", nullptr},
  };
  return lessons;
}

std::string lessonVideoAddress(const std::string& host, const std::string& file) {
  std::string address = host;
  while (!address.empty() && address.back() == '/') address.pop_back();
  address += "/video/";
  static const char* HEX = "0123456789ABCDEF";
  // The unsigned type keeps bytes above 127 from turning negative, which neither std::isalnum nor
  // the index into HEX allows. "Lesson_2 .mp4" becomes "Lesson_2%20.mp4".
  for (unsigned char c : file) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      address += static_cast<char>(c);
    } else {
      address += '%';
      address += HEX[c >> 4];
      address += HEX[c & 15];
    }
  }
  return address;
}

TrainingProgress::TrainingProgress(SettingsStore& settings) : settings_(settings) {
  const int count = static_cast<int>(trainingLessons().size());
  if (auto text = settings_.get(WATCHED_LESSONS_KEY)) {
    // With exceptions turned off, malformed text gives a discarded value that is not an array, so
    // the set stays empty.
    const Json list = Json::parse(*text, nullptr, false);
    if (list.is_array())
      for (const Json& v : list)
        if (v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() < count)
          watched_.insert(static_cast<int>(v.get<long long>()));
  }
  if (auto text = settings_.get(CURRENT_LESSON_KEY)) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be a number: "7x" stops before the end and leaves current_ at 0.
    if (ec == std::errc() && end == text->data() + text->size() && value >= 0 && value < count) current_ = value;
  }
}

void TrainingProgress::setCurrent(int lesson) {
  current_ = lesson;
  settings_.set(CURRENT_LESSON_KEY, std::to_string(lesson));
}

void TrainingProgress::markWatched(int lesson) {
  // The set drops repeats and keeps ascending order, so marking 3, 0 and 3 in a new store writes
  // [0,3].
  watched_.insert(lesson);
  Json list = Json::array();
  for (int i : watched_) list.push_back(i);
  settings_.set(WATCHED_LESSONS_KEY, list.dump());
}

}  // namespace tival
