/*
 * Checks where a CTL export lands and what the user is told about it. The path rule is tested
 * alone on plain strings. The write test then sends one generator and one set of dialogs through
 * three file hosts in turn: one that works, one whose writer fails and one scoped to another
 * folder. They share a real temporary folder, and each failure must leave the earlier text intact.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ctl/CTLGenerator.h"
#include "ctl/CtlExport.h"
#include "document/GridModel.h"
#include "host/FileService.h"
#include "support/FakeDialogs.h"
#include "util/AtomicFile.h"

namespace tival {
namespace {

namespace fs = std::filesystem;

TEST(CtlExportFile, PathBesideTheSongOrInDownloads) {
  EXPECT_EQ(ctlExportPath(std::string("/music/Show.v2.mp3"), "Show.v2", "/home/u/Downloads"), "/music/Show.v2.ctl");
  EXPECT_EQ(ctlExportPath(std::nullopt, "Show", "/home/u/Downloads"), "/home/u/Downloads/Show.ctl");
  // An empty title falls back to "sequence", and the folder's trailing slash is not doubled.
  EXPECT_EQ(ctlExportPath(std::nullopt, "", "/home/u/Downloads/"), "/home/u/Downloads/sequence.ctl");
  // A Windows path comes back with forward slashes.
  EXPECT_EQ(ctlExportPath(std::string("C:\\Songs\\A.wav"), "A", "/d"), "C:/Songs/A.ctl");
}

TEST(CtlExportFile, WritesTheFileAndTellsWhereOrWhyNot) {
  const fs::path dir = fs::temp_directory_path() / ("tival-ctl-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  State state;
  setDuration(state, 3.0);
  build(state);
  CommandCache cache;
  WaveConfigCache waves;
  CTLGenerator gen(state, cache, waves);
  FakeDialogs dialogs;
  FileService fileScope({dir});
  HostFS files(fileScope);
  files.setSong((dir / "Intro.mp3").string());

  // The song's folder wins; falling back to "/nonexistent" would make the write fail.
  const auto written = downloadCTLFile(gen, files, "Intro", "/nonexistent", dialogs);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, (dir / "Intro.ctl").string());
  EXPECT_EQ(dialogs.lastAlert(), "CTL file saved to:\n" + *written);
  std::string text;
  ASSERT_TRUE(readWholeFile(*written, MAX_DOCUMENT_FILE_BYTES, text));
  EXPECT_EQ(text, gen.generateCTLFile());

  // This text differs from any export, so a failed save that had emptied or replaced the file
  // would show below.
  ASSERT_TRUE(writeFileAtomically(dir / "Intro.ctl", "previous"));
  HostFS failing(fileScope, nullptr, [](const fs::path&, std::string_view, std::string* e) {
    *e = "Permission denied";
    return false;
  });
  failing.setSong((dir / "Intro.mp3").string());
  EXPECT_FALSE(downloadCTLFile(gen, failing, "Intro", "", dialogs));
  EXPECT_EQ(dialogs.lastAlert(), "Error saving CTL file: Permission denied");
  ASSERT_TRUE(readWholeFile(dir / "Intro.ctl", MAX_DOCUMENT_FILE_BYTES, text));
  EXPECT_EQ(text, "previous");

  // Outside the file scope nothing is written, whatever the song's folder.
  FileService elsewhere({dir / "other"});
  HostFS outside(elsewhere);
  outside.setSong((dir / "Intro.mp3").string());
  EXPECT_FALSE(downloadCTLFile(gen, outside, "Intro", "", dialogs));
  EXPECT_NE(dialogs.lastAlert().find("not allowed"), std::string::npos);
  ASSERT_TRUE(readWholeFile(dir / "Intro.ctl", MAX_DOCUMENT_FILE_BYTES, text));
  EXPECT_EQ(text, "previous");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tival
