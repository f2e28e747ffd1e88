/*
 * Builds real song folders on disk, has them packed, and reads the archives back to compare names,
 * bytes and compression. Sharing writes a zip beside the song and reports through a message, while
 * a submission archive stays in memory as Base64 text. Both take the song and the fountain file of
 * the same name; sharing adds the folder's CSV files and a submission may add a ctl text. The last
 * test checks the Base64 encoder alone.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "host/FileService.h"
#include "sharing/SongPackage.h"
#include "sharing/ZipArchive.h"
#include "support/ZipReader.h"
#include "util/AtomicFile.h"
#include "util/Base64.h"

namespace tival {
namespace {

namespace fs = std::filesystem;

// Each test works in its own folder, named after the process and the test, so parallel runs don't
// meet. The file service is allowed the temporary folder only, which covers the test's files but
// not a link leading elsewhere.
class SongPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tival-share-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a crashed run with the same process number may have left.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // ASSERT_TRUE leaves only the function it stands in and needs one that returns nothing; read()
  // returns a value and so uses EXPECT_TRUE.
  void put(const fs::path& path, const std::string& bytes) { ASSERT_TRUE(writeFileAtomically(path, bytes)); }
  std::string read(const fs::path& path) {
    std::string text;
    EXPECT_TRUE(readWholeFile(path, MAX_DOCUMENT_FILE_BYTES, text)) << path;
    return text;
  }
  // Noise-like bytes, as compressed audio is.
  static std::string songBytes(std::size_t n) {
    // The fixed seed gives the same bytes on each call and each run.
    std::mt19937 random(7);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
  }
  fs::path dir;
  FileService files{{fs::temp_directory_path()}};
};

TEST_F(SongPackageTest, BundlesTheSongTheReindentedFountainFileAndTheFoldersCsvFiles) {
  const std::string song = songBytes(100000);
  // Only the last extension may be cut off: the base name is "Show.v2", not "Show".
  put(dir / "Show.v2.mp3", song);
  put(dir / "Show.v2.fountain", R"({"grid":{"Spout 1":{"3":"W5"}},"version":1})");
  // The upper-case extension has to count as CSV too, and the name must keep its case in the
  // archive.
  put(dir / "waves.CSV", "1,0,1\n");
  put(dir / "b.csv", "0,0\n");
  put(dir / "Notes.txt", "not shared");
  // A folder whose name ends in .csv must not be packed or counted, so the message still says 2
  // CSV files.
  fs::create_directories(dir / "folder.csv");
  // The bundle of an earlier run is replaced and must not end up inside the new one.
  put(dir / "Show.v2 (Share).zip", "the previous bundle");

  const ShareOutcome outcome = shareWithOthers((dir / "Show.v2.mp3").string(), files);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_EQ(outcome.zipPath, (dir / "Show.v2 (Share).zip").string());
  EXPECT_EQ(outcome.message, "Share package created successfully!\n\nFile: Show.v2 (Share).zip\nLocation: " +
                                 dir.string() + "\nContents: Show.v2.mp3 + Show.v2.fountain + 2 CSV files");

  const auto entries = test::readZip(read(outcome.zipPath));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries.at("Show.v2.mp3").bytes, song);
  // The compact JSON written above comes out indented by two spaces, with its keys in the same
  // order and no newline at the end.
  EXPECT_EQ(entries.at("Show.v2.fountain").bytes,
            "{\n  \"grid\": {\n    \"Spout 1\": {\n      \"3\": \"W5\"\n    }\n  },\n  \"version\": 1\n}");
  EXPECT_EQ(entries.at("waves.CSV").bytes, "1,0,1\n");
  EXPECT_EQ(entries.at("b.csv").bytes, "0,0\n");
  for (const auto& [name, entry] : entries) {
    EXPECT_EQ(entry.method, ZIP_CM_DEFLATE) << name;
    EXPECT_EQ(entry.levelClass, 0) << name;  // level 6 is deflate's normal class
  }
}

TEST_F(SongPackageTest, CountsOneCsvFileInTheSingularAndNamesWithSpacesQuotesAndEmoji) {
  const std::string base = "My \"Show\" \xF0\x9F\x8E\x86 it's";
  put(dir / (base + ".wav"), songBytes(1000));
  put(dir / (base + ".fountain"), "{}");
  put(dir / "only.csv", "1\n");
  const ShareOutcome outcome = shareWithOthers((dir / (base + ".wav")).string(), files);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  // Only the end is compared, as the message also names the temporary folder, which differs from
  // run to run.
  EXPECT_TRUE(outcome.message.ends_with("Contents: " + base + ".wav + " + base + ".fountain + 1 CSV file"));
  EXPECT_EQ(test::readZip(read(dir / (base + " (Share).zip"))).count(base + ".fountain"), 1u);

  // The second run writes over the first bundle; with no CSV file left, that part of the message
  // goes away instead of saying 0.
  fs::remove(dir / "only.csv");
  const ShareOutcome without = shareWithOthers((dir / (base + ".wav")).string(), files);
  EXPECT_TRUE(without.message.ends_with("Contents: " + base + ".wav + " + base + ".fountain"));
}

TEST_F(SongPackageTest, EachProblemEndsWithItsMessageAndWritesNothing) {
  struct Case {
    const char* what;
    // A function and not ready-made files, because the loop empties the folder before each case
    // and only then sets it up.
    std::function<void()> arrange;
    std::string message;
  };
  const std::string song = (dir / "Show.mp3").string();
  const std::vector<Case> cases = {
      {"no fountain file", [&] { put(dir / "Show.mp3", "song"); },
       "No fountain file found for \"Show\". Please save your work first."},
      {"fountain file not JSON", [&] { put(dir / "Show.mp3", "song"), put(dir / "Show.fountain", "{grid"); },
       "Unable to read fountain file for \"Show\". Please save your work first."},
      {"fountain file is a folder", [&] { put(dir / "Show.mp3", "song"), fs::create_directories(dir / "Show.fountain"); },
       "Unable to read fountain file for \"Show\". Please save your work first."},
      {"song gone", [&] { put(dir / "Show.fountain", "{}"); }, "Unable to read audio file. Please try again."},
      {"bundle name taken by a folder",
       [&] {
         put(dir / "Show.mp3", "song"), put(dir / "Show.fountain", "{}");
         // The folder under the bundle's name is not empty, so it can be neither overwritten by a
         // file nor removed by a plain delete.
         fs::create_directories(dir / "Show (Share).zip" / "inside");
       },
       "Failed to create share package: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    c.arrange();
    // Counted after the case is set up, so an equal count afterwards means that neither a bundle
    // nor a temporary file was left behind.
    const auto before = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    const ShareOutcome outcome = shareWithOthers(song, files);
    EXPECT_FALSE(outcome.ok);
    // The last case's message goes on with the reason for the failure, which depends on the
    // system, so only the beginning is fixed.
    EXPECT_TRUE(outcome.message.starts_with(c.message)) << outcome.message;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), before);
  }
  EXPECT_EQ(shareWithOthers(std::nullopt, files).message, NO_SONG_LOADED_MESSAGE);
  // The second argument adds the keyboard shortcut to the same message.
  EXPECT_EQ(noFountainFileMessage("Show", true),
            "No fountain file found for \"Show\". Please save your work first (Cmd/Ctrl+S).");
}

TEST_F(SongPackageTest, LeavesOutCsvFilesItMayNotOrCannotRead) {
  put(dir / "Show.mp3", "song");
  put(dir / "Show.fountain", "{}");
  put(dir / "kept.csv", "1\n");
  fs::create_symlink("/etc/hostname", dir / "outside.csv");     // outside the allowed folders
  fs::create_symlink(dir / "gone.csv", dir / "dangling.csv");  // vanished
  // A CSV file that can't be read is left out without failing the share. The first link points to
  // a file outside the allowed folder, the second to an allowed place where nothing exists.
  const ShareOutcome outcome = shareWithOthers((dir / "Show.mp3").string(), files);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_EQ(outcome.csvCount, 1);
  const auto entries = test::readZip(read(dir / "Show (Share).zip"));
  EXPECT_EQ(entries.count("kept.csv"), 1u);
  EXPECT_EQ(entries.count("outside.csv"), 0u);
}

TEST_F(SongPackageTest, SubmissionArchiveHoldsTheCtlAtTheHighestLevelAsBase64) {
  put(dir / "Show.mp3", songBytes(5000));
  put(dir / "Show.fountain", R"({"version":1})");
  // This local name hides the fixture's read() for the rest of the test.
  const SongFilesRead read = readSongFiles((dir / "Show.mp3").string(), files, true);
  ASSERT_TRUE(read.files) << read.message;
  // One letter repeated 4000 times shrinks to almost nothing, which is what the limit of 100
  // compressed bytes below relies on.
  const std::string ctl = std::string(4000, 'A') + "\r\n";
  std::string error;
  const auto archive = buildSubmissionArchive(*read.files, ctl, &error);
  ASSERT_TRUE(archive) << error;
  EXPECT_EQ(archive->songBytes, 5000u);
  // The size is that of the re-indented text, 18 bytes, not of the 13 bytes on disk.
  EXPECT_EQ(archive->fountainBytes, std::string("{\n  \"version\": 1\n}").size());
  EXPECT_EQ(archive->ctlBytes, ctl.size());
  const std::string zip = test::base64Decode(archive->base64);
  // The size is worked out from the Base64 length, 3 bytes for each 4 characters, so it may exceed
  // the real size by up to 2. The subtraction is unsigned: a result too small would wrap to a huge
  // number and fail as well.
  EXPECT_LE(archive->zipBytes() - zip.size(), 2u);  // the padding counts as bytes
  const auto entries = test::readZip(zip);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.at("Show.ctl").bytes, ctl);
  EXPECT_EQ(entries.at("Show.ctl").levelClass, 1);  // maximum
  EXPECT_LT(entries.at("Show.ctl").compressedSize, 100u);

  // Without a ctl text the archive is still built, and its ctl size stays unset instead of being
  // 0.
  const auto withoutCtl = buildSubmissionArchive(*read.files, std::nullopt, &error);
  ASSERT_TRUE(withoutCtl);
  EXPECT_FALSE(withoutCtl->ctlBytes);
  EXPECT_EQ(test::readZip(test::base64Decode(withoutCtl->base64)).count("Show.ctl"), 0u);
}

TEST(Base64Test, EncodesTheStandardVectors) {
  // The lengths cover each remainder of division by three: "f" ends in two padding signs, "fo" in
  // one, "foo" in none.
  const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},     {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [in, out] : vectors) EXPECT_EQ(base64Encode(in), out) << in;
  std::string all;
  // Takes in zero and the bytes above 127, which are negative where char is signed. As 256 = 85 ×
  // 3 + 1, the text also ends in a padded group.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(test::base64Decode(base64Encode(all)), all);
}

}  // namespace
}  // namespace tival
