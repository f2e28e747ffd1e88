#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tival {

class FileService;

// The messages of the two ways a finished show leaves the program: the
// share bundle and the submission to the song database.
inline constexpr const char* NO_SONG_LOADED_MESSAGE = "No song is currently loaded. Please load a song first.";
inline constexpr const char* UNREADABLE_SONG_MESSAGE = "Unable to read audio file. Please try again.";
inline constexpr const char* SHARE_FAILED_PREFIX = "Failed to create share package: ";
// The submission's wording adds the save shortcut.
std::string noFountainFileMessage(const std::string& baseName, bool withSaveShortcut);
std::string unreadableFountainMessage(const std::string& baseName);

// What both packages take from beside the song: the song's bytes as stored
// and its fountain file's JSON written again with two-blank indentation.
struct SongFiles {
  std::string songPath;
  std::string folder;        // "" for a bare file name
  std::string baseName;      // Show.v2.mp3 → Show.v2
  std::string songFileName;  // the last path component
  std::string songBytes;
  std::string fountainText;
};

// Reads the song `songPath` (none: no song loaded) and its fountain file
// through `files`, in the order the user is told about problems: the
// fountain file (missing, then unreadable or not JSON), then the song.
// On failure `message` is the text to show.
struct SongFilesRead {
  std::optional<SongFiles> files;
  std::string message;
};
SongFilesRead readSongFiles(const std::optional<std::string>& songPath, const FileService& files,
                            bool withSaveShortcut);

// Share With Others: "<base name> (Share).zip" in the song's folder, holding
// the song, "<base name>.fountain" and every ".csv" file of the folder (any
// letter case; one that cannot be read is left out), DEFLATE level 6. The
// archive is built in memory and replaces the file whole (temporary file,
// then rename), so a failure leaves no half archive and the previous one
// intact. `message` is the text for the user either way.
struct ShareOutcome {
  bool ok = false;
  std::string message;
  std::string zipPath;  // set when written
  int csvCount = 0;
};
inline constexpr int SHARE_ZIP_LEVEL = 6;
std::string shareBundleName(const std::string& baseName);
ShareOutcome shareWithOthers(const std::optional<std::string>& songPath, const FileService& files);

// The archive the song database receives: the song, "<base name>.fountain"
// and, when there is one, "<base name>.ctl" (the CTL text of the current
// grid), DEFLATE level 9, as Base64 text, with the sizes the report names.
struct SubmissionArchive {
  std::string baseName;
  std::string songFileName;
  std::string base64;
  std::size_t songBytes = 0;
  std::size_t fountainBytes = 0;
  std::optional<std::size_t> ctlBytes;
  // About the archive's size: ceil(Base64 length × 0.75).
  std::size_t zipBytes() const { return (base64.size() * 3 + 3) / 4; }
};
inline constexpr int SUBMISSION_ZIP_LEVEL = 9;
// Nothing when the archive cannot be built (`error` says why).
std::optional<SubmissionArchive> buildSubmissionArchive(const SongFiles& song, const std::optional<std::string>& ctlText,
                                                        std::string* error);

}  // namespace tival
