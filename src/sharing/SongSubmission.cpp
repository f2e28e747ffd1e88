/*
 * Holds the rules of a submission that need no window or network: which address may be used, which
 * e-mail is taken, how the request body is written and how the answer is worded. A submission runs
 * through them in that spirit: a stored or prompted e-mail, then the checked address, then the
 * body, then the message for the answer. The only lasting state is in the SettingsStore passed in.
 * Problems are returned as text to show or as an empty optional with a reason.
 */
#include "sharing/SongSubmission.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "ports/SettingsStore.h"
#include "util/Json.h"

namespace tival {
namespace {

// The order is the precedence: the first usable value wins. A prompted address is stored under the
// first key, so it is found before the other two.
constexpr std::array<const char*, 3> EMAIL_KEYS{USER_EMAIL_KEY, "email", "choreographer_email"};

// A fixed set of six characters, independent of the locale and valid for negative char values,
// which std::isspace is not.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Text made up of blanks ends with a equal to b and gives an empty string.
std::string trimmed(std::string_view text) {
  std::size_t a = 0, b = text.size();
  while (a < b && isSpace(text[a])) ++a;
  while (b > a && isSpace(text[b - 1])) --b;
  return std::string(text.substr(a, b - a));
}

// The first three values would fail isValidEmail as well, having no "@"; PLACEHOLDER_EMAIL is the
// one that has the form of an address and needs this test.
bool isPlaceholder(const std::string& value) {
  return value.empty() || value == "null" || value == "undefined" || value == PLACEHOLDER_EMAIL;
}

bool isUsableEmail(const std::optional<std::string>& stored) {
  if (!stored) return false;
  const std::string value = trimmed(*stored);
  return !isPlaceholder(value) && isValidEmail(value);
}

// JavaScript's truthiness of an answer field.
bool isTruthy(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0 && !std::isnan(value.get<double>());
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  // Empty objects and arrays count as true, as in JavaScript; null ends up here and is false.
  return value.is_object() || value.is_array();
}

std::string fieldText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer() || value.is_number_unsigned()) return value.dump();
  if (value.is_number()) {
    const double v = value.get<double>();
    // A whole number that arrived as floating point is shown without its fraction, 12.0 as "12",
    // while 12.5 goes to dump(). The bound keeps the cast well inside the range of long long.
    if (std::floor(v) == v && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  }
  return value.dump();
}

// Rounds to the nearest KB, halves upwards: 1536 bytes give "2", 500 bytes give "0".
std::string kb(std::size_t bytes) { return std::to_string(std::llround(static_cast<double>(bytes) / 1024.0)); }

// The first `count` characters of UTF-8 text, never cutting one in two.
std::string firstCharacters(std::string_view text, std::size_t count) {
  // `i` counts bytes and `seen` characters. Each round takes one byte and then its continuation
  // bytes (10xxxxxx): for "é€x" and a count of 2, `i` goes 0, 2, 5.
  std::size_t i = 0, seen = 0;
  while (i < text.size() && seen < count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++seen;
  }
  return std::string(text.substr(0, i));
}

}  // namespace

std::optional<std::string> submitSongUrl(const std::string& base, std::string* why) {
  auto refuse = [why](const char* reason) -> std::optional<std::string> {
    if (why) *why = reason;
    return std::nullopt;
  };
  // Trailing slashes go because SUBMIT_SONG_PATH begins with one. An address of just a scheme and
  // its slashes shrinks to "https:" and is then refused by the scheme test.
  std::string address = trimmed(base);
  while (!address.empty() && address.back() == '/') address.pop_back();
  // The lower-case copy has the same length, so positions found in one hold in the other. It
  // serves the comparisons; the returned address keeps its letter case.
  std::string lower = address;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const bool https = lower.rfind("https://", 0) == 0;
  const bool http = lower.rfind("http://", 0) == 0;
  if (!https && !http) return refuse("the song database address must start with https://");
  const std::size_t hostStart = https ? 8 : 7;
  const std::size_t hostEnd = std::min(address.find_first_of("/?#", hostStart), address.size());
  const std::string authority = lower.substr(hostStart, hostEnd - hostStart);
  // Text before an "@" is user information rather than the host, which would make the host
  // comparison below look at the wrong part.
  if (authority.empty() || authority.find('@') != std::string::npos)
    return refuse("the song database address has no usable host");
  // After a "?" or "#" the appended path would become part of the query or fragment instead of the
  // path.
  if (address.find_first_of("?#", hostStart) != std::string::npos)
    return refuse("the song database address may not carry a query");
  // Cuts off the port, so the loopback address passes with or without one. The name "localhost"
  // does not pass for plain HTTP.
  const std::string host = authority.substr(0, authority.find(':'));
  if (http && host != "127.0.0.1")
    return refuse("the song database address must use https:// (plain http only to 127.0.0.1)");
  return address + SUBMIT_SONG_PATH;
}

// Checks the form alone: exactly one "@", not in first place, no white space, and a dot inside the
// domain.
bool isValidEmail(std::string_view text) {
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos || at == 0 || text.find('@', at + 1) != std::string_view::npos) return false;
  if (std::any_of(text.begin(), text.end(), isSpace)) return false;
  const std::string_view domain = text.substr(at + 1);
  // A dot with at least one character on either side of it.
  if (domain.size() < 3) return false;
  return domain.substr(1, domain.size() - 2).find('.') != std::string_view::npos;
}

std::optional<std::string> storedSubmissionEmail(const SettingsStore& settings) {
  for (const char* key : EMAIL_KEYS) {
    const auto value = settings.get(key);
    if (isUsableEmail(value)) return trimmed(*value);
  }
  return std::nullopt;
}

// Uses the same test as storedSubmissionEmail, so a value that function would return is kept.
void removeInvalidStoredEmails(SettingsStore& settings) {
  for (const char* key : EMAIL_KEYS)
    if (settings.get(key) && !isUsableEmail(settings.get(key))) settings.remove(key);
}

// On refusal neither the settings nor `email` is changed. A cancelled prompt (no answer) and a
// blank answer give the same message.
std::optional<std::string> acceptPromptedEmail(const std::optional<std::string>& answer, SettingsStore& settings,
                                               std::string& email) {
  if (!answer || trimmed(*answer).empty()) return std::string(EMAIL_REQUIRED_MESSAGE);
  const std::string value = trimmed(*answer);
  if (!isValidEmail(value)) return std::string(EMAIL_INVALID_MESSAGE);
  settings.set(USER_EMAIL_KEY, value);
  email = value;
  return std::nullopt;
}

std::string submitConfirmationText(const std::string& baseName) {
  return "This will upload \"" + baseName + "\" with its fountain file and CTL to the database. Continue?";
}

std::string submissionRequestBody(const std::string& baseName, const std::string& email,
                                  const std::string& base64Archive) {
  // Written by hand: the archive is tens of megabytes of Base64, which needs
  // no escaping and should not be copied into a JSON tree first.
  std::string body = "{\"song_name\":";
  // `replace` puts U+FFFD in place of invalid UTF-8, which a file name can contain; the default
  // handler would throw.
  body += Json(baseName).dump(-1, ' ', false, Json::error_handler_t::replace);
  body += ",\"artist_email\":";
  body += Json(email).dump(-1, ' ', false, Json::error_handler_t::replace);
  // The pieces around the archive come to 20 bytes, so 24 spare bytes let the rest be appended
  // without another reallocation.
  body.reserve(body.size() + base64Archive.size() + 24);
  body += ",\"zip_file_data\":\"";
  body += base64Archive;
  body += "\"}";
  return body;
}

std::string submissionErrorMessage(const std::string& reason) {
  return "\xE2\x9D\x8C Error submitting song: " + reason + "\n\nPlease check the console for details.";
}

std::string submissionAnswerMessage(const SubmissionArchive& archive, const std::string& email,
                                    std::optional<double> durationSec, std::string_view body) {
  // With exceptions turned off, a parse failure shows up as a discarded value.
  Json answer = Json::parse(body.begin(), body.end(), nullptr, false);
  if (answer.is_discarded())
    return submissionErrorMessage("Server returned invalid JSON: " + firstCharacters(body, 200));
  auto field = [&answer](const char* name) -> const Json* {
    // Valid JSON that is not an object, such as a list, has no fields and ends as a refusal with
    // "Unknown error".
    if (!answer.is_object()) return nullptr;
    const auto it = answer.find(name);
    return it == answer.end() ? nullptr : &*it;
  };
  const Json* success = field("success");
  if (!success || !isTruthy(*success)) {
    std::string reason = "Unknown error";
    // "error" goes before "message"; an empty or null one is passed over.
    for (const char* name : {"error", "message"}) {
      if (const Json* value = field(name); value && isTruthy(*value)) {
        reason = fieldText(*value);
        break;
      }
    }
    return "\xE2\x9D\x8C Submission failed: " + reason;
  }
  const Json* action = field("action");
  std::string text = "\xE2\x9C\x85 Song " + (action && isTruthy(*action) ? fieldText(*action) : "submitted") +
                     " successfully!\n\nTitle: " + archive.baseName + "\nArtist: " + email + "\n";
  // An unknown, zero or non-finite duration leaves the line out; 183.6 is shown as "184s".
  if (durationSec && std::isfinite(*durationSec) && *durationSec > 0)
    text += "Duration: " + std::to_string(std::llround(*durationSec)) + "s\n";
  text += "\nZip package includes:\n";
  text += "  \xE2\x80\xA2 " + archive.songFileName + " (" + kb(archive.songBytes) + "KB)\n";
  text += "  \xE2\x80\xA2 " + archive.baseName + ".fountain (" + kb(archive.fountainBytes) + "KB)\n";
  if (archive.ctlBytes) text += "  \xE2\x80\xA2 " + archive.baseName + ".ctl (" + kb(*archive.ctlBytes) + "KB)\n";
  text += "\nZip size: " + kb(archive.zipBytes()) + "KB";
  if (const Json* id = field("id"); id && isTruthy(*id)) text += "\nDatabase ID: " + fieldText(*id);
  return text;
}

}  // namespace tival
