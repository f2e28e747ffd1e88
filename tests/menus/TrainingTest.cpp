/*
 * Checks the lesson list, the building of video addresses, and the progress kept in a settings
 * store.
 */
#include <gtest/gtest.h>

#include "menus/Training.h"
#include "ports/SettingsStore.h"

namespace tival {
namespace {

TEST(TrainingTest, LessonsAndTheirAddresses) {
  const auto& lessons = trainingLessons();
  ASSERT_EQ(lessons.size(), 25u);
  EXPECT_STREQ(lessons[0].title, "Welcome To Tival");
  EXPECT_EQ(lessons[24].videoFile, nullptr) << "Download Tival opens a page";
  // The base works with or without a trailing slash, and a space in the file name is encoded as
  // %20.
  EXPECT_EQ(lessonVideoAddress("https://videos.example/", lessons[0].videoFile),
            "https://videos.example/video/Lesson_%201.mp4");
  EXPECT_EQ(lessonVideoAddress("https://videos.example", lessons[1].videoFile),
            "https://videos.example/video/Lesson_2%20.mp4");
}

// Stored progress is outside input: only lesson indices are taken.
TEST(TrainingTest, StoredProgressIsReadAsOutsideInput) {
  // With 25 lessons the valid indices are 0 to 24. The second row therefore drops -1, 25, the
  // string and the fraction, keeping only 1, and the current lesson 25 falls back to 0.
  const std::pair<std::pair<const char*, const char*>, std::pair<std::set<int>, int>> cases[] = {
      {{"[0, 4, 24]", "7"}, {{0, 4, 24}, 7}},
      {{"[-1, 25, \"3\", 2.5, 1]", "25"}, {{1}, 0}},
      {{"not json", "7x"}, {{}, 0}},
      {{"{\"a\": 1}", "-1"}, {{}, 0}},
  };
  for (const auto& [stored, expected] : cases) {
    MemorySettingsStore settings;
    settings.set(WATCHED_LESSONS_KEY, stored.first);
    settings.set(CURRENT_LESSON_KEY, stored.second);
    TrainingProgress progress(settings);
    EXPECT_EQ(progress.watched(), expected.first) << stored.first;
    EXPECT_EQ(progress.current(), expected.second) << stored.second;
  }
  MemorySettingsStore settings;
  TrainingProgress progress(settings);
  // Marked as 5 then 2 but stored in ascending order; the store is already up to date after the
  // calls, with no separate save.
  progress.markWatched(5);
  progress.markWatched(2);
  progress.setCurrent(9);
  EXPECT_EQ(settings.get(WATCHED_LESSONS_KEY), "[2,5]");
  EXPECT_EQ(settings.get(CURRENT_LESSON_KEY), "9");
}

}  // namespace
}  // namespace tival
