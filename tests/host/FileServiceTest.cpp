/*
 * Checks which paths FileService lets through and how it reads and writes them. The fixture builds
 * a home folder and a sibling folder outside it on the real disk, and a service scoped to that
 * home must refuse the sibling until it is picked. Refusals are checked by their effect on the
 * disk as well as by their result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/FileService.h"

namespace tival {
namespace {
namespace fs = std::filesystem;

class FileServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart; the removal clears what an aborted run with the
    // same id left behind.
    base = fs::temp_directory_path() / ("tival-fs-" + std::to_string(::getpid()));
    fs::remove_all(base);
    home = base / "home";
    outside = base / "outside";
    fs::create_directories(home / "Documents");
    fs::create_directories(outside);
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // test reads it.
    std::ofstream(outside / "secret.txt") << "secret";
  }
  void TearDown() override { fs::remove_all(base); }
  fs::path base, home, outside;
};

TEST_F(FileServiceTest, ScopeAllowsHomeFoldersAndRefusesTheRest) {
  FileService files(FileService::defaultScope(home));
  EXPECT_TRUE(files.writeText(home / "Documents" / "show.fountain", "{}").ok());
  EXPECT_EQ(*files.readText(home / "Documents" / "show.fountain").value, "{}");
  EXPECT_TRUE(*files.exists(home / "Documents" / "show.fountain").value);

  // The second path begins with the home folder but leaves it through "..", so comparing prefixes
  // without resolving the path would let it through.
  for (const fs::path& p : {outside / "secret.txt", home / ".." / "outside" / "secret.txt",
                            fs::path("/etc/passwd")}) {
    auto r = files.readText(p);
    EXPECT_FALSE(r.ok()) << p;
    // The files exist, and the text shows that the scope refused them, not a failed read.
    EXPECT_NE(r.error.find("not allowed"), std::string::npos);
  }
  EXPECT_FALSE(files.writeText(outside / "new.txt", "x").ok());
  EXPECT_FALSE(fs::exists(outside / "new.txt"));
  EXPECT_FALSE(files.remove(outside / "secret.txt").ok());
  EXPECT_TRUE(fs::exists(outside / "secret.txt"));
}

TEST_F(FileServiceTest, SymbolicLinkOutOfScopeIsRefused) {
  FileService files(FileService::defaultScope(home));
  // The link itself lies in an allowed folder; only resolving it shows that the target is outside.
  fs::create_directory_symlink(outside, home / "Documents" / "link");
  EXPECT_FALSE(files.readText(home / "Documents" / "link" / "secret.txt").ok());
}

TEST_F(FileServiceTest, PickedPathsAreAllowedForThisRun) {
  FileService files(FileService::defaultScope(home));
  files.allowPicked(outside / "secret.txt");
  EXPECT_EQ(*files.readText(outside / "secret.txt").value, "secret");
  // Picking a file allows that file alone, not its neighbours.
  EXPECT_FALSE(files.writeText(outside / "other.txt", "x").ok());
  files.allowPicked(outside, /*recursive=*/true);
  EXPECT_TRUE(files.writeText(outside / "other.txt", "x").ok());
  auto listing = files.listDir(outside);
  ASSERT_TRUE(listing.ok());
  // secret.txt from the set-up and other.txt, written once the folder was allowed.
  EXPECT_EQ(listing.value->size(), 2u);
}

TEST_F(FileServiceTest, LinesAndHandles) {
  FileService files(FileService::defaultScope(home));
  auto handle = files.openForWrite(home / "log.txt");
  ASSERT_TRUE(handle.ok());
  (*handle.value)->write("a\r\nb\n");
  (*handle.value)->write("c");
  // Closed before reading, so that buffered text has reached the file.
  ASSERT_TRUE((*handle.value)->close());
  auto lines = files.readLines(home / "log.txt");
  ASSERT_TRUE(lines.ok());
  // Both "\r\n" and "\n" end a line and are dropped, and the last line counts without an ending.
  EXPECT_EQ(*lines.value, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(files.createDir(home / "x" / "y").ok());
  EXPECT_TRUE(files.remove(home / "log.txt").ok());
  EXPECT_FALSE(files.remove(home / "log.txt").ok());
}

}  // namespace
}  // namespace tival
