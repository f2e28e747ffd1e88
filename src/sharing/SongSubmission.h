#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "sharing/SongPackage.h"

namespace tival {

class SettingsStore;

// The song database service. Its base address is a setting; the request
// always goes to SUBMIT_SONG_PATH below it.
inline constexpr const char* SONG_DATABASE_ADDRESS_KEY = "songDatabase.address";
inline constexpr const char* DEFAULT_SONG_DATABASE_ADDRESS = "https://www.norvane.com";
inline constexpr const char* SUBMIT_SONG_PATH = "/api/submit-song.php";
// The request is given up after this long without progress; an answer
// larger than the limit is cut off.
inline constexpr int SUBMIT_TIMEOUT_MS = 60000;
inline constexpr long long MAX_SUBMIT_ANSWER_BYTES = 1024 * 1024;

// The full address of the request for the base address `base`, or nothing
// (with `why`) when the address may not be used: only HTTPS, except plain
// HTTP to this machine's own loopback address.
std::optional<std::string> submitSongUrl(const std::string& base, std::string* why = nullptr);

// The stored e-mail address: the first of `userEmail`, `email` and
// `choreographer_email` that, trimmed, looks like an address and is not a
// placeholder an older version stored.
inline constexpr const char* USER_EMAIL_KEY = "userEmail";
inline constexpr const char* PLACEHOLDER_EMAIL = "your.email@example.com";
bool isValidEmail(std::string_view text);
std::optional<std::string> storedSubmissionEmail(const SettingsStore& settings);
// Removes those keys where they hold a placeholder or an invalid value.
void removeInvalidStoredEmails(SettingsStore& settings);

inline constexpr const char* EMAIL_PROMPT_TITLE = "Email Required";
inline constexpr const char* EMAIL_PROMPT_TEXT =
    "Please enter your email address:\n(This will be saved for future submissions)";
inline constexpr const char* EMAIL_REQUIRED_MESSAGE = "Email is required to submit a song.";
inline constexpr const char* EMAIL_INVALID_MESSAGE = "Please enter a valid email address.";
// The prompt's answer: nothing when it is accepted (then it is stored,
// trimmed, as `userEmail` and put in `email`), else the message to show.
std::optional<std::string> acceptPromptedEmail(const std::optional<std::string>& answer, SettingsStore& settings,
                                               std::string& email);

std::string submitConfirmationText(const std::string& baseName);

// The request's JSON body.
std::string submissionRequestBody(const std::string& baseName, const std::string& email,
                                  const std::string& base64Archive);

// The message for the service's answer `body`: the success report, the
// service's refusal, or the error message when the answer is not JSON.
std::string submissionAnswerMessage(const SubmissionArchive& archive, const std::string& email,
                                    std::optional<double> durationSec, std::string_view body);
// "❌ Error submitting song: <reason>" and the hint to the console.
std::string submissionErrorMessage(const std::string& reason);

}  // namespace tival
