// Inputs the fountain loader fuzz target (fuzz/FountainLoaderFuzz.cpp)
// produced, kept as regular cases. Set TIVAL_FOUNTAIN_CORPUS to a folder to
// run a whole fuzzing corpus through the same checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ctl/CTLGenerator.h"
#include "document/FountainFiles.h"
#include "document/GridModel.h"
#include "document/HostFS.h"
#include "host/FileService.h"
#include "ports/ManualScheduler.h"
#include "ports/SettingsStore.h"
#include "support/FileEditor.h"
#include "util/AtomicFile.h"
#include "util/Log.h"

namespace tival {
namespace {

namespace fs = std::filesystem;

using Editor = testing::FileEditor;

TEST(FountainCorpus, EveryInputLoadsTheSameBothWaysAndSavesStably) {
  const char* env = std::getenv("TIVAL_FOUNTAIN_CORPUS");
  const fs::path dir = env ? fs::path(env) : fs::path(TIVAL_TEST_DATA) / "fountain" / "corpus";
  auto oldSink = Log::setSink({});
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string text;
    ASSERT_TRUE(readWholeFile(entry.path(), MAX_DOCUMENT_FILE_BYTES, text));
    SCOPED_TRACE(entry.path().filename().string());
    ++count;
    Editor streamed;
    const LoadReport report = streamed.files.loadFountainText(text);
    const std::string saved = streamed.files.fountainText();
    if (auto tree = parseDocumentJson(text)) {
      Editor fromTree;
      const LoadReport treeReport = fromTree.files.loadFountainData(*tree);
      EXPECT_EQ(treeReport.cellsApplied, report.cellsApplied);
      EXPECT_EQ(fromTree.files.fountainText(), saved);
    } else {
      EXPECT_FALSE(report.isUsable);
    }
    // What we save, we load back to the same document.
    Editor reloaded;
    const LoadReport again = reloaded.files.loadFountainText(saved);
    EXPECT_TRUE(again.issues.empty()) << again.issues.front();
    EXPECT_EQ(reloaded.files.fountainText(), saved);
    WaveConfigCache w1, w2;
    EXPECT_EQ(CTLGenerator(reloaded.state, reloaded.cache, w1).generateCTLFile(),
              CTLGenerator(streamed.state, streamed.cache, w2).generateCTLFile());
  }
  Log::setSink(std::move(oldSink));
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace tival
