/*
 * Reads a song and its fountain file into memory and packs them as a ZIP, which is either written
 * beside the song or handed back as Base64 text. Both routes work from the SongFiles that
 * readSongFiles fills: shareWithOthers calls it itself, while buildSubmissionArchive expects its
 * caller to have done so. The ZIP entries are views into strings held by these functions or their
 * callers, so those strings must stay unmoved until buildZipArchive returns. Failures travel back
 * as message text next to an empty result.
 */
#include "sharing/SongPackage.h"

#include <algorithm>
#include <cctype>

#include "audio/SongRules.h"
#include "document/HostFS.h"
#include "host/FileService.h"
#include "sharing/ZipArchive.h"
#include "util/Base64.h"

namespace tival {
namespace {

// Compares the last four bytes in lower case, so "Cues.CSV" matches, and so does a file named just
// ".csv".
bool endsWithCsv(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  // std::tolower is undefined for negative values; the unsigned char parameter keeps bytes above
  // 127 in a UTF-8 name in range.
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == ".csv";
}

// With an empty folder a leading slash would turn a relative name into a path at the root, so the
// name is returned bare.
std::string joinPath(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

std::string noFountainFileMessage(const std::string& baseName, bool withSaveShortcut) {
  return "No fountain file found for \"" + baseName + "\". Please save your work first" +
         (withSaveShortcut ? " (Cmd/Ctrl+S)." : ".");
}

std::string unreadableFountainMessage(const std::string& baseName) {
  return "Unable to read fountain file for \"" + baseName + "\". Please save your work first.";
}

std::string shareBundleName(const std::string& baseName) { return baseName + " (Share).zip"; }

// `files` is filled as the very last step, so a caller tests `files` and looks at `message` when
// it is empty.
SongFilesRead readSongFiles(const std::optional<std::string>& songPath, const FileService& files,
                            bool withSaveShortcut) {
  SongFilesRead read;
  if (!songPath || songPath->empty()) {
    read.message = NO_SONG_LOADED_MESSAGE;
    return read;
  }
  SongFiles song;
  song.songPath = *songPath;
  song.folder = HostFS::getDirectory(*songPath);
  song.baseName = HostFS::getBasename(*songPath);
  song.songFileName = std::filesystem::path(*songPath).filename().string();

  const std::string fountainPath = HostFS::fountainPathFor(*songPath);
  const auto exists = files.exists(fountainPath);
  // A failed existence check is reported just like a missing file.
  if (!exists.ok() || !*exists.value) {
    read.message = noFountainFileMessage(song.baseName, withSaveShortcut);
    return read;
  }
  const auto text = files.readText(fountainPath, MAX_DOCUMENT_FILE_BYTES);
  // A failed read and text that does not parse both leave `data` empty and so share one message.
  const std::optional<Json> data = text.ok() ? parseDocumentJson(*text.value) : std::nullopt;
  if (!data) {
    read.message = unreadableFountainMessage(song.baseName);
    return read;
  }
  song.fountainText = documentText(*data);
  // As the JSON text itself: the saved file's closing line break is not part of it.
  if (!song.fountainText.empty() && song.fountainText.back() == '\n') song.fountainText.pop_back();

  auto bytes = files.readText(*songPath, MAX_SONG_FILE_BYTES);
  if (!bytes.ok()) {
    read.message = UNREADABLE_SONG_MESSAGE;
    return read;
  }
  song.songBytes = std::move(*bytes.value);
  read.files = std::move(song);
  return read;
}

ShareOutcome shareWithOthers(const std::optional<std::string>& songPath, const FileService& files) {
  ShareOutcome outcome;
  SongFilesRead read = readSongFiles(songPath, files, false);
  if (!read.files) {
    outcome.message = std::move(read.message);
    return outcome;
  }
  const SongFiles& song = *read.files;

  // A folder that cannot be listed has no CSV files; a file that cannot be
  // read (or vanished since the listing) is left out.
  std::vector<std::pair<std::string, std::string>> csvFiles;
  // A bare file name is listed through ".", but joinPath below still gets the empty folder, so its
  // results stay bare names.
  const auto listing = files.listDir(song.folder.empty() ? "." : song.folder);
  if (listing.ok()) {
    std::vector<DirEntry> entries = *listing.value;
    // Sorting by name keeps the order of the archive's entries independent of the order the folder
    // listing comes in.
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    for (const DirEntry& entry : entries) {
      if (!entry.isFile || !endsWithCsv(entry.name)) continue;
      auto text = files.readText(joinPath(song.folder, entry.name), MAX_TEXT_FILE_BYTES);
      if (text.ok()) csvFiles.emplace_back(entry.name, std::move(*text.value));
    }
  }

  // These entries view strings inside `read` and `csvFiles`. The CSV texts are collected in full
  // beforehand, because growing `csvFiles` after taking views could move its strings and leave the
  // views dangling.
  std::vector<ZipEntry> entries{{song.songFileName, song.songBytes}, {song.baseName + ".fountain", song.fountainText}};
  for (const auto& [name, text] : csvFiles) entries.push_back({name, text});
  std::string why;
  const auto archive = buildZipArchive(entries, SHARE_ZIP_LEVEL, &why);
  if (!archive) {
    outcome.message = SHARE_FAILED_PREFIX + why;
    return outcome;
  }
  const std::string zipName = shareBundleName(song.baseName);
  const std::string zipPath = joinPath(song.folder, zipName);
  const auto written = files.writeBytes(zipPath, *archive);
  if (!written.ok()) {
    outcome.message = SHARE_FAILED_PREFIX + written.error;
    return outcome;
  }

  const int n = static_cast<int>(csvFiles.size());
  outcome.ok = true;
  outcome.zipPath = zipPath;
  outcome.csvCount = n;
  outcome.message = "Share package created successfully!\n\nFile: " + zipName +
                    "\nLocation: " + (song.folder.empty() ? "." : song.folder) +
                    "\nContents: " + song.songFileName + " + " + song.baseName + ".fountain";
  // With no CSV file nothing is added; with two, the line reads "Show.mp3 + Show.fountain + 2 CSV
  // files".
  if (n == 1) outcome.message += " + 1 CSV file";
  if (n > 1) outcome.message += " + " + std::to_string(n) + " CSV files";
  return outcome;
}

// Touches no files: everything comes from `song` and `ctlText`, so it can run on a background
// thread.
std::optional<SubmissionArchive> buildSubmissionArchive(const SongFiles& song, const std::optional<std::string>& ctlText,
                                                        std::string* error) {
  std::vector<ZipEntry> entries{{song.songFileName, song.songBytes}, {song.baseName + ".fountain", song.fountainText}};
  // An empty CTL text still gets an entry and a size of 0; an absent one leaves out both.
  if (ctlText) entries.push_back({song.baseName + ".ctl", *ctlText});
  const auto archive = buildZipArchive(entries, SUBMISSION_ZIP_LEVEL, error);
  if (!archive) return std::nullopt;
  SubmissionArchive out;
  out.baseName = song.baseName;
  out.songFileName = song.songFileName;
  out.base64 = base64Encode(std::string_view(reinterpret_cast<const char*>(archive->data()), archive->size()));
  // These are the sizes before compression; the packed size is worked out from `base64` by
  // zipBytes().
  out.songBytes = song.songBytes.size();
  out.fountainBytes = song.fountainText.size();
  if (ctlText) out.ctlBytes = ctlText->size();
  return out;
}

}  // namespace tival
