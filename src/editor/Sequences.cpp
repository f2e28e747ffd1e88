/*
 * Keeps named copies of the editor's clipboard in one JSON object in the settings store. Nothing
 * is cached: each operation on the store reads and filters it again through readStore, and a
 * change writes the whole object back. Saving goes from the selection through the clipboard to the
 * store. Loading puts an entry back into the clipboard and raises sequenceReadyToPaste, which
 * setSequenceAt or clearClipboard lowers again.
 */
#include "editor/Sequences.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "editor/Editor.h"
#include "editor/Sel.h"
#include "ports/SettingsStore.h"
#include "util/Log.h"

namespace tival {
namespace {

// A stored entry as the list needs it; nothing when it is not a sequence.
std::optional<SavedSequence> readEntry(const std::string& name, const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto data = value.find("data");
  const auto time = value.find("timestamp");
  if (data == value.end() || !data->is_object() || time == value.end() || !time->is_number()) return std::nullopt;
  const auto w = data->find("w"), h = data->find("h"), cells = data->find("data");
  if (w == data->end() || h == data->end() || cells == data->end() || !w->is_number_integer() ||
      !h->is_number_integer() || !cells->is_array())
    return std::nullopt;
  SavedSequence s;
  s.name = name;
  s.data = *data;
  const double t = time->get<double>();
  // Casting a double that does not fit the integer is undefined, so the time is first clamped to
  // 9e15 either way, and a non-finite one becomes 0.
  s.timestamp = std::isfinite(t) ? static_cast<std::int64_t>(std::clamp(t, -9e15, 9e15)) : 0;
  s.w = static_cast<int>(std::clamp<long long>(w->get<long long>(), 0, 1 << 24));
  s.h = static_cast<int>(std::clamp<long long>(h->get<long long>(), 0, 1 << 24));
  for (const Json& line : *cells) {
    if (!line.is_array()) continue;
    for (const Json& entry : line) {
      if (!entry.is_object()) continue;
      const std::string type = entry.value("type", Json()).is_string() ? entry["type"].get<std::string>() : "";
      if (type == "water") s.hasWater = true;
      if (type == "light" || type == "gradient" || entry.contains("color")) s.hasLights = true;
    }
  }
  return s;
}

}  // namespace

std::string SavedSequence::icon() const {
  if (hasWater && hasLights) return "\xF0\x9F\x92\xA7\xF0\x9F\x92\xA1 ";
  if (hasWater) return "\xF0\x9F\x92\xA7 ";
  if (hasLights) return "\xF0\x9F\x92\xA1 ";
  return {};
}

Sequences::Sequences(Editor& editor, SettingsStore& settings, Clock nowMs)
    : editor_(editor), settings_(settings), nowMs_(std::move(nowMs)) {}

Json Sequences::readStore() const {
  const auto text = settings_.get(SEQUENCES_KEY);
  if (!text) return Json::object();
  Json store = Json::parse(*text, nullptr, false);
  if (!store.is_object()) {
    Log::warn("Saved sequences could not be read: the stored value is not a JSON object");
    return Json::object();
  }
  // Only what reads as a sequence stays; the rest is left out, not lost
  // silently.
  Json kept = Json::object();
  for (const auto& [name, value] : store.items()) {
    // saveSelection and remove write back what is returned here, so a skipped entry leaves the
    // storage at the next of them.
    if (readEntry(name, value)) kept[name] = value;
    else Log::warn("Saved sequence skipped: \"" + cleanName(name) + "\" is not a sequence");
  }
  return kept;
}

void Sequences::writeStore(const Json& store) { settings_.set(SEQUENCES_KEY, store.dump()); }

std::vector<SavedSequence> Sequences::list() const {
  std::vector<SavedSequence> out;
  // items() only refers to its object, so the store needs a name that outlives the loop.
  const Json store = readStore();
  for (const auto& [name, value] : store.items())
    if (auto s = readEntry(name, value)) out.push_back(std::move(*s));
  std::stable_sort(out.begin(), out.end(),
                   [](const SavedSequence& a, const SavedSequence& b) { return a.timestamp > b.timestamp; });
  return out;
}

std::string Sequences::cleanName(const std::string& typed) {
  std::string name;
  // Read as unsigned, bytes of 0x80 and up pass the test, so multi-byte characters survive.
  for (unsigned char c : typed)
    if (c >= 0x20 && c != 0x7F) name += static_cast<char>(c);
  const auto first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
  // At most 30 characters: count UTF-8 lead bytes, never cut inside one.
  std::size_t chars = 0, end = 0;
  // For 31 two-byte characters the loop stops at byte 60, where the 31st would begin.
  for (; end < name.size(); ++end) {
    if ((static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) continue;
    if (chars == MAX_SEQUENCE_NAME_CHARS) break;
    ++chars;
  }
  name.resize(end);
  // The cut can fall right after a space, as with 29 letters, a space and another word, so the end
  // is trimmed again.
  return name.substr(0, name.find_last_not_of(" \t") + 1);
}

bool Sequences::saveSelection(const std::string& typed) {
  const std::string name = cleanName(typed);
  // The name is tested first, so one with nothing left does not touch the clipboard. The
  // successful copy is what allows the clip to be read below.
  if (name.empty() || !sel::copy(editor_.state())) return false;
  Json store = readStore();
  store[name] = {{"data", *editor_.state().clip}, {"timestamp", nowMs_()}};
  writeStore(store);
  return true;
}

void Sequences::remove(const std::string& name) {
  Json store = readStore();
  store.erase(name);
  writeStore(store);
}

bool Sequences::load(const std::string& name) {
  Json store = readStore();
  const auto it = store.find(name);
  if (it == store.end()) return false;
  // Moves out of the local copy only; the stored sequence stays. readStore has already made sure
  // that data exists.
  editor_.state().clip = std::move((*it)["data"]);
  editor_.state().sequenceReadyToPaste = true;
  return true;
}

void Sequences::setSequenceAt(int row, int col) {
  State& state = editor_.state();
  // Lowered before the clip is tested, so the mode ends even with an empty clipboard.
  state.sequenceReadyToPaste = false;
  if (!state.clip) return;
  // paste is given no position, so a one-cell selection tells it where to go.
  sel::set(state, {row, col}, {row, col});
  sel::paste(editor_);
  editor_.host().looksChanged();
}

void Sequences::clearClipboard() {
  editor_.state().clip.reset();
  editor_.state().sequenceReadyToPaste = false;
}

}  // namespace tival
