#pragma once
#include <set>
#include <string>
#include <vector>

namespace tival {

class SettingsStore;

// The training lessons in order; the last one has no video and opens the
// downloads page instead.
struct Lesson {
  const char* title;
  const char* videoFile;  // as stored on the training video host; nullptr: none
};
const std::vector<Lesson>& trainingLessons();

// Settings keys of the training window.
inline constexpr const char* WATCHED_LESSONS_KEY = "watchedLessons";
inline constexpr const char* CURRENT_LESSON_KEY = "currentTrainingLesson";
// Where the lesson videos and the downloads page are; settings, so another
// host can be used without a new build.
inline constexpr const char* TRAINING_VIDEO_HOST_KEY = "training.videoHost";
inline constexpr const char* DEFAULT_TRAINING_VIDEO_HOST = "https://training.norvane.com";
inline constexpr const char* DOWNLOADS_PAGE_KEY = "training.downloadsPage";
inline constexpr const char* DEFAULT_DOWNLOADS_PAGE = "https://www.norvane.com/downloads";

// The address of a lesson's video: "<host>/video/<file>", the file name
// percent-encoded (the stored names hold spaces).
std::string lessonVideoAddress(const std::string& host, const std::string& file);

// Which lessons were watched and which one is current, kept in the settings
// store. Stored values are outside input: anything that is not a lesson
// index is ignored. The program never marks a lesson watched by itself.
class TrainingProgress {
 public:
  explicit TrainingProgress(SettingsStore& settings);
  int current() const { return current_; }
  bool isWatched(int lesson) const { return watched_.count(lesson) != 0; }
  const std::set<int>& watched() const { return watched_; }
  void setCurrent(int lesson);
  void markWatched(int lesson);

 private:
  SettingsStore& settings_;
  std::set<int> watched_;
  int current_ = 0;
};

}  // namespace tival
