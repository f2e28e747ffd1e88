/*
 * Checks the rules a song submission rests on, with plain function calls and no network: which
 * email is used, where the song is sent, what the request body holds and which text the user gets
 * back. An address typed at the prompt is stored as userEmail, the key that wins over email when a
 * stored address is looked up for a later submission. The cases sit in tables of input and
 * expected result, so a new rule is usually one more row.
 */
#include <gtest/gtest.h>

#include "ports/SettingsStore.h"
#include "sharing/SongSubmission.h"
#include "util/Json.h"

namespace tival {
namespace {

TEST(SongSubmissionTest, AcceptsOnlyAddressesOfTheEmailForm) {
  // The accepted form is one @ with text before it, no white space, and a domain holding a dot
  // with at least one character on either side. Trailing dots can pass: in "a@b.." the first dot
  // has b before it and the second dot after it, while "a@bc." has nothing after its single dot.
  const std::pair<const char*, bool> cases[] = {
      {"a@b.c", true},          {"jo.ann@shows.example.org", true}, {"x@y.z.", true}, {"a@.bc", false},
      {"a@bc.", false},         {"a@bc", false},                    {"@b.c", false},  {"a@b@c.d", false},
      {"a b@c.d", false},       {"a@b.c\t", false},                 {"", false},      {"a@b..", true},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(isValidEmail(text), valid) << text;
}

TEST(SongSubmissionTest, TakesTheFirstUsableStoredEmailAndClearsPlaceholders) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> stored;
    std::optional<std::string> chosen;
    std::vector<const char*> keptAfterClearing;
  };
  const std::vector<Case> cases = {
      {{{"userEmail", " me@shows.org "}, {"email", "old@x.org"}}, "me@shows.org", {"userEmail", "email"}},
      {{{"userEmail", "null"}, {"email", "undefined"}, {"choreographer_email", "c@x.org"}}, "c@x.org",
       {"choreographer_email"}},
      {{{"userEmail", "null"}}, std::nullopt, {}},
      {{{"email", "your.email@example.com"}, {"choreographer_email", "not an address"}}, std::nullopt, {}},
      {{{"userEmail", ""}, {"email", "ok@x.io"}}, "ok@x.io", {"email"}},
  };
  for (const Case& c : cases) {
    MemorySettingsStore settings;
    for (const auto& [key, value] : c.stored) settings.set(key, value);
    // The lookup runs before the clearing, so it has to skip placeholders and malformed values by
    // itself.
    EXPECT_EQ(storedSubmissionEmail(settings), c.chosen);
    removeInvalidStoredEmails(settings);
    std::vector<const char*> kept;
    for (const char* key : {"userEmail", "email", "choreographer_email"})
      if (settings.get(key)) kept.push_back(key);
    EXPECT_EQ(kept.size(), c.keptAfterClearing.size());
  }
}

TEST(SongSubmissionTest, ThePromptedEmailIsRequiredValidTrimmedAndStored) {
  MemorySettingsStore settings;
  std::string email;
  // The function returns the message to show, or nullopt once the address is accepted. Text made
  // of blanks counts as missing, not as malformed, so trimming comes before both checks.
  EXPECT_EQ(acceptPromptedEmail(std::nullopt, settings, email), EMAIL_REQUIRED_MESSAGE);
  EXPECT_EQ(acceptPromptedEmail("   ", settings, email), EMAIL_REQUIRED_MESSAGE);
  EXPECT_EQ(acceptPromptedEmail("nobody", settings, email), EMAIL_INVALID_MESSAGE);
  // A refused answer must leave no trace in the settings, or the next submission would pick it up
  // without asking.
  EXPECT_FALSE(settings.get("userEmail"));
  EXPECT_EQ(acceptPromptedEmail("  me@shows.org ", settings, email), std::nullopt);
  EXPECT_EQ(email, "me@shows.org");
  EXPECT_EQ(settings.get("userEmail"), "me@shows.org");
}

TEST(SongSubmissionTest, SendsOnlyOverHttpsOrToTheLoopbackAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://www.norvane.com", "https://www.norvane.com/api/submit-song.php"},
      {"https://songs.example.org/base/", "https://songs.example.org/base/api/submit-song.php"},
      {"HTTPS://Songs.Example.org:8443", "HTTPS://Songs.Example.org:8443/api/submit-song.php"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/api/submit-song.php"},
      {"http://songs.example.org", nullptr},
      {"http://127.0.0.1.evil.org", nullptr},
      {"http://127.0.0.1@evil.org", nullptr},
      {"ftp://songs.example.org", nullptr},
      {"https://", nullptr},
      {"https://x.org/?q=1", nullptr},
  };
  for (const auto& [base, url] : cases) {
    std::string why;
    const auto got = submitSongUrl(base, &why);
    if (url) {
      EXPECT_EQ(got, url) << base;
    } else {
      EXPECT_FALSE(got) << base;
      EXPECT_FALSE(why.empty()) << base;
    }
  }
}

TEST(SongSubmissionTest, TheRequestBodyIsTheJsonObjectOfNameEmailAndArchive) {
  // The quotation marks in the name would end the JSON string early if the body were put together
  // without escaping.
  const Json body = Json::parse(submissionRequestBody("Show \"v2\"", "me@shows.org", "UEsDBA=="));
  EXPECT_EQ(body, Json::parse(R"({"song_name":"Show \"v2\"","artist_email":"me@shows.org","zip_file_data":"UEsDBA=="})"));
}

TEST(SongSubmissionTest, TurnsEachAnswerIntoItsMessage) {
  SubmissionArchive archive;
  archive.baseName = "Show";
  archive.songFileName = "Show.mp3";
  // Sizes are rounded to the nearest KB: 600 bytes over 3072 KB gives 3073, 1535 bytes give 1 and
  // 511 bytes give 0. The zip size comes from the base64 text, four characters for three bytes, so
  // 4096 characters are 3072 bytes or 3 KB.
  archive.songBytes = 3 * 1024 * 1024 + 600;
  archive.fountainBytes = 1535;
  archive.ctlBytes = 511;
  archive.base64 = std::string(4096, 'A');  // 3072 bytes
  const std::string report =
      "\xE2\x9C\x85 Song updated successfully!\n\nTitle: Show\nArtist: me@shows.org\nDuration: 187s\n\n"
      "Zip package includes:\n  \xE2\x80\xA2 Show.mp3 (3073KB)\n  \xE2\x80\xA2 Show.fountain (1KB)\n"
      "  \xE2\x80\xA2 Show.ctl (0KB)\n\nZip size: 3KB";
  const std::string longBody = std::string(150, 'x') + std::string(100, 'y');
  const std::string accents(300, 'e');
  // An error text wins over a message text, and valid JSON that is not an object is reported as an
  // unknown error, not as invalid JSON. The 250-character body is quoted up to 200: 150 times x,
  // then 50 times y.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"success":true,"action":"updated","id":42})", report + "\nDatabase ID: 42"},
      {R"({"success":true,"action":"updated"})", report},
      {R"({"success":true})", "\xE2\x9C\x85 Song submitted successfully!" + report.substr(report.find("!\n") + 1)},
      {R"({"success":false,"error":"Duplicate song","message":"ignored"})", "\xE2\x9D\x8C Submission failed: Duplicate song"},
      {R"({"success":false,"message":"Try later"})", "\xE2\x9D\x8C Submission failed: Try later"},
      {R"({"success":false})", "\xE2\x9D\x8C Submission failed: Unknown error"},
      {R"([1,2])", "\xE2\x9D\x8C Submission failed: Unknown error"},
      {longBody, "\xE2\x9D\x8C Error submitting song: Server returned invalid JSON: " + longBody.substr(0, 200) +
                     "\n\nPlease check the console for details."},
      {"", "\xE2\x9D\x8C Error submitting song: Server returned invalid JSON: \n\nPlease check the console for details."},
  };
  for (const auto& [body, message] : cases)
    EXPECT_EQ(submissionAnswerMessage(archive, "me@shows.org", 187.4, body), message) << body;

  // Two hundred characters, not bytes: a multi-byte character is never cut.
  std::string emoji;
  // The leading < takes one of the 200 places, which leaves 199 emoji of four bytes, 796 bytes in
  // all. A cut after 200 bytes would fall inside the fiftieth emoji.
  for (int i = 0; i < 250; ++i) emoji += "\xF0\x9F\x8E\x86";
  const std::string cut = submissionAnswerMessage(archive, "", std::nullopt, "<" + emoji);
  EXPECT_NE(cut.find("JSON: <" + emoji.substr(0, 199 * 4) + "\n"), std::string::npos);
  // No duration known: no line for it.
  EXPECT_EQ(submissionAnswerMessage(archive, "me@shows.org", std::nullopt, R"({"success":true})").find("Duration"),
            std::string::npos);
}

}  // namespace
}  // namespace tival
