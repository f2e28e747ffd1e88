/*
 * Exercises whole-file saving and reading against the real file system: permissions, symbolic
 * links, name length, failed and killed writes, piecewise writes and the read limits. Each test
 * works in a folder of its own, which the fixture makes before and removes after it. Most tests
 * save an old content first, save again, then read back which content survived. Several also count
 * the folder's entries, where one entry means that no temporary file stayed beside the target. Two
 * tests fork, so that a resource limit or a kill strikes a child and not the test program.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "util/AtomicFile.h"

namespace tival {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep parallel runs and neighbouring tests out of each
    // other's folders.
    dir = fs::temp_directory_path() / ("tival-atomic-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string read(const fs::path& p) {
    std::string text;
    // A failed read is recorded without ending the test, and the caller's comparison still runs on
    // whatever text came back.
    EXPECT_TRUE(readWholeFile(p, MAX_DOCUMENT_FILE_BYTES, text)) << p;
    return text;
  }
  fs::path dir;
};

TEST_F(AtomicFileTest, KeepsPermissionBitsAndCreatesNewFilesByTheUmask) {
  const fs::path priv = dir / "private.fountain";
  // The file has to exist before the chmod, so that the second write replaces a file whose mode is
  // already 0600.
  ASSERT_TRUE(writeFileAtomically(priv, "old"));
  ::chmod(priv.c_str(), 0600);
  ASSERT_TRUE(writeFileAtomically(priv, "new"));
  struct stat st {};
  ASSERT_EQ(::stat(priv.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(read(priv), "new");

  // The umask belongs to the whole process, so the old one is kept and put back after the write.
  // With 022, a new file's 0666 becomes 0644.
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(writeFileAtomically(dir / "fresh.ctl", "x"));
  ::umask(mask);
  ASSERT_EQ(::stat((dir / "fresh.ctl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(AtomicFileTest, WritesThroughASymbolicLinkAndKeepsTheLink) {
  fs::create_directories(dir / "real");
  ASSERT_TRUE(writeFileAtomically(dir / "real" / "show.fountain", "old"));
  // This link's target is relative, so it resolves from the link's folder and not from the working
  // directory. The next link names a file that does not exist yet, in a folder that does.
  fs::create_symlink("real/show.fountain", dir / "link.fountain");
  fs::create_symlink(dir / "real" / "new.fountain", dir / "dangling.fountain");

  ASSERT_TRUE(writeFileAtomically(dir / "link.fountain", "new"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.fountain")));
  EXPECT_EQ(read(dir / "real" / "show.fountain"), "new");
  ASSERT_TRUE(writeFileAtomically(dir / "dangling.fountain", "made"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "dangling.fountain")));
  EXPECT_EQ(read(dir / "real" / "new.fountain"), "made");

  // The two links point at each other, so no real target can be found and the write must fail with
  // a message.
  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  std::string error;
  EXPECT_FALSE(writeFileAtomically(dir / "loop-a", "x", &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(AtomicFileTest, WritesANameOfTheFullTwoHundredFiftyFiveBytes) {
  // "🎆" is four bytes: the name is long in bytes, not in characters.
  std::string name;
  // 62 times 4 bytes is 248, and the 7 bytes of "abc.zip" bring the name to 255. One more byte
  // must be refused, without leaving a second entry.
  for (int i = 0; i < 62; ++i) name += "\xF0\x9F\x8E\x86";
  name += "abc.zip";
  ASSERT_EQ(name.size(), 255u);
  ASSERT_TRUE(writeFileAtomically(dir / name, "bundle"));
  EXPECT_EQ(read(dir / name), "bundle");
  std::string error;
  EXPECT_FALSE(writeFileAtomically(dir / (name + "x"), "too long", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, AFailedWriteLeavesThePreviousFileAndNoTemporary) {
  const fs::path target = dir / "show.png";
  const std::string previous(20000, 'p');
  ASSERT_TRUE(writeFileAtomically(target, previous));
  // A child limited to 16 KiB per file stands for a full disk.
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit returns an error instead of killing the child.
    // The 40000 bytes below exceed 16384, so the save fails partway.
    const rlimit limit{16384, 16384};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const bool ok = writeFileAtomically(target, std::string(40000, 'n'), &error);
    ::_exit(!ok && !error.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read(target), previous);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, AFileWrittenInPiecesIsReplacedOnlyWhenCommitted) {
  const fs::path target = dir / "show.fountain";
  ASSERT_TRUE(writeFileAtomically(target, "old"));
  // Pieces of uneven sizes over several flush steps, in a pattern whose
  // every byte tells where it sits.
  std::string whole(11u << 20, '\0');
  for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
  // These pieces add up to 8 MiB and 101 bytes, leaving 3 MiB less 101 bytes for the append after
  // the loop. The zero checks that an empty piece is accepted.
  const std::size_t sizes[] = {1, 3u << 20, 100, 5u << 20, 0};
  {
    AtomicFileWriter abandoned(target);
    ASSERT_TRUE(abandoned.append(std::string_view(whole).substr(0, 6u << 20)));
  }  // dropped without commit
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary left";

  AtomicFileWriter out(target);
  std::size_t at = 0;
  for (std::size_t n : sizes) {
    ASSERT_TRUE(out.append(std::string_view(whole).substr(at, n)));
    at += n;
  }
  ASSERT_TRUE(out.append(std::string_view(whole).substr(at)));
  EXPECT_EQ(read(target), "old") << "replaced only at commit";
  ASSERT_TRUE(out.commit()) << out.error();
  EXPECT_EQ(read(target), whole);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// Descriptors this process holds on replaced files in `folder`.
int heldReplacedFiles(const fs::path& folder) {
  int held = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    const std::string target = fs::read_symlink(entry.path(), ec).string();
    // On Linux the link of an open but unlinked file ends in " (deleted)". A descriptor may close
    // between listing and reading its link, so an error skips that entry.
    if (!ec && target.rfind(folder.string(), 0) == 0 && target.find(" (deleted)") != std::string::npos) ++held;
  }
  return held;
}

TEST_F(AtomicFileTest, ALargeReplacedFileIsReleasedAfterTheCommit) {
  const fs::path target = dir / "show.fountain";
  for (char c : {'a', 'b', 'c'}) {
    const std::string text(3u << 20, c);
    ASSERT_TRUE(writeFileAtomically(target, text));
    EXPECT_EQ(read(target), text);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // The replaced files are freed off the saving thread, soon after.
  for (int waited = 0; heldReplacedFiles(dir) > 0 && waited < 500; ++waited) ::usleep(10000);
  // The wait above gives up after 500 pauses of 10 ms, about 5 seconds, so a descriptor still held
  // by then fails here.
  EXPECT_EQ(heldReplacedFiles(dir), 0);
}

TEST_F(AtomicFileTest, ReadsOnlyRegularFilesWithinTheLimit) {
  ASSERT_TRUE(writeFileAtomically(dir / "small.json", "12345"));
  ::mkfifo((dir / "pipe").c_str(), 0600);
  struct Case {
    fs::path path;
    std::uintmax_t limit;
    const char* error;  // nullptr: read
  };
  // The limit is inclusive: 5 bytes pass a limit of 5 and fail one of 4. The device would never
  // reach an end, and opening a pipe that has no writer can block.
  const Case cases[] = {
      {dir / "small.json", 5, nullptr},
      {dir / "small.json", 4, "is too large (5 bytes; the limit is 4 bytes)"},
      {"/dev/zero", MAX_DOCUMENT_FILE_BYTES, "is not a regular file"},
      {dir / "pipe", MAX_DOCUMENT_FILE_BYTES, "is not a regular file"},
      {dir, MAX_DOCUMENT_FILE_BYTES, "is a folder, not a file"},
      {dir / "missing", MAX_DOCUMENT_FILE_BYTES, "No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string text, error;
    const bool ok = readWholeFile(c.path, c.limit, text, &error);
    EXPECT_EQ(ok, c.error == nullptr) << c.path;
    if (c.error) EXPECT_EQ(error, c.error) << c.path;
    else EXPECT_EQ(text, "12345");
  }
}

// A save killed at any moment leaves the old file or the new one, byte for
// byte, never a mixture or a stump.
TEST_F(AtomicFileTest, KilledInTheMiddleOfASaveLeavesTheOldOrTheNewFile) {
  const fs::path target = dir / "Show.fountain";
  // Both versions have the same length, so a mixture shows up in the bytes even when the size is
  // right.
  std::string versions[2] = {std::string(3 << 20, 'a'), std::string(3 << 20, 'b')};
  versions[1][12345] = '\n';
  ASSERT_TRUE(writeFileAtomically(target, versions[0]));
  std::mt19937 rng(17);
  for (int round = 0; round < 12; ++round) {
    const pid_t child = ::fork();
    if (child == 0) {
      // The child saves until it is killed, beginning with version 1 and alternating, so the kill
      // can land at any stage of a save.
      for (int i = 1;; ++i) writeFileAtomically(target, versions[i % 2]);
    }
    ::usleep(std::uniform_int_distribution<int>(0, 40000)(rng));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been reaped by now, so nothing writes to the target during this read.
    const std::string text = read(target);
    EXPECT_TRUE(text == versions[0] || text == versions[1]) << "round " << round << ": " << text.size() << " bytes";
  }
}

}  // namespace
}  // namespace tival
