// The settings store on QSettings: small values in the settings file, large
// ones in files of their own beside it, and what a reader sees of both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QSettings>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/QtSettingsStore.h"

namespace tival {
namespace {
namespace fs = std::filesystem;

struct StoreFolder {
  fs::path dir = fs::temp_directory_path() / ("tival-settings-test-" + std::to_string(::getpid()));
  QString ini() const { return QString::fromStdString((dir / "Tival.ini").string()); }
  StoreFolder() { fs::remove_all(dir); }
  ~StoreFolder() { fs::remove_all(dir); }
};

TEST(QtSettingsStore, LargeValuesLiveInFilesOfTheirOwnAndTheSettingsFileStaysSmall) {
  StoreFolder folder;
  const std::string large(QtSettingsStore::LARGE_VALUE_BYTES + 1, 'x');
  // A key that would be a path if it named the file.
  const std::string key = "fountain_../../My Song";
  {
    QtSettingsStore store(folder.ini());
    store.set("small", "42");
    store.set(key, large);
    store.sync();
    EXPECT_EQ(store.get(key), large);
    const fs::path file = store.largeValuePath(key);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(file.parent_path(), folder.dir / "Tival-values");
    EXPECT_LT(fs::file_size(folder.dir / "Tival.ini"), 1024u);
  }
  {
    // Read back by a new store, as at the next start.
    QtSettingsStore store(folder.ini());
    EXPECT_EQ(store.get("small"), "42");
    EXPECT_EQ(store.get(key), large);
    // Becoming small again, the value goes back to the settings file.
    store.set(key, "short");
    EXPECT_EQ(store.get(key), "short");
    store.sync();
    EXPECT_FALSE(fs::exists(store.largeValuePath(key)));
    store.set(key, large);
    store.remove(key);
    EXPECT_EQ(store.get(key), std::nullopt);
    store.sync();
    EXPECT_FALSE(fs::exists(store.largeValuePath(key)));
  }
}

TEST(QtSettingsStore, ALargeValueKeptInlineByAnEarlierVersionIsReadAndMovedOut) {
  StoreFolder folder;
  const std::string large(QtSettingsStore::LARGE_VALUE_BYTES * 2, 'y');
  {
    QSettings old(folder.ini(), QSettings::IniFormat);
    old.setValue("fountain_Song", QString::fromStdString(large));
  }
  QtSettingsStore store(folder.ini());
  EXPECT_EQ(store.get("fountain_Song"), large);
  store.set("fountain_Song", large + "z");
  store.sync();
  EXPECT_EQ(store.get("fountain_Song"), large + "z");
  EXPECT_LT(fs::file_size(folder.dir / "Tival.ini"), 1024u);
}

TEST(QtSettingsStore, LargeValuesAreReadBeforeTheyReachDiskAndTheNewestOneStays) {
  StoreFolder folder;
  std::string expected;
  {
    QtSettingsStore store(folder.ini());
    // Set faster than the files are written: each read sees the newest.
    for (char ch = 'a'; ch <= 'h'; ++ch) {
      expected.assign(QtSettingsStore::LARGE_VALUE_BYTES * 40, ch);
      store.set("fountain_Song", expected);
      ASSERT_EQ(store.get("fountain_Song"), expected);
    }
  }  // the store's end waits for the last write
  QtSettingsStore store(folder.ini());
  EXPECT_EQ(store.get("fountain_Song"), expected);
}

TEST(QtSettingsStore, ALargeValueThatCannotBeWrittenIsKeptForTheRun) {
  StoreFolder folder;
  fs::create_directories(folder.dir);
  // A file where the folder of large values would go.
  std::ofstream(folder.dir / "Tival-values") << "in the way";
  const std::string large(QtSettingsStore::LARGE_VALUE_BYTES + 10, 'q');
  QtSettingsStore store(folder.ini());
  store.set("fountain_Song", large);
  store.sync();
  EXPECT_EQ(store.get("fountain_Song"), large);
  store.set("fountain_Song", "small again");
  EXPECT_EQ(store.get("fountain_Song"), "small again");
}

}  // namespace
}  // namespace tival
