/*
 * Resolves each requested path, tests it against the granted places and carries out the request
 * only when isAllowed agrees. A refusal or a failed call comes back as a FileResult without a
 * value and with an error text. The roots are fixed by the constructor, while grants for picked
 * and named files are added later under mutex_. readBytes and readLines go through readText, and
 * writeBytes through writeText, so they share its check. A WriteHandle is checked once, when
 * openForWrite makes it.
 */
#include "host/FileService.h"

#include <sstream>

#include "util/AtomicFile.h"

namespace tival {
namespace fs = std::filesystem;
namespace {

// Compares whole path components, so /data/inbox is not taken to lie in /data/in, as a text prefix
// test would have it. The root itself counts as within.
bool isWithin(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// The type has to be named at the call, as in fail<bool>, because the error text gives nothing to
// deduce it from.
template <typename T>
FileResult<T> fail(std::string error) {
  return FileResult<T>{std::nullopt, std::move(error)};
}

template <typename T>
FileResult<T> okResult(T value) {
  return FileResult<T>{std::move(value), {}};
}

}  // namespace

FileService::FileService(std::vector<fs::path> scopeRoots) {
  // Roots go through the same resolve as the paths tested later. A root left as a link would not
  // match the resolved paths below it.
  for (auto& root : scopeRoots) roots_.push_back(resolve(root));
}

std::vector<fs::path> FileService::defaultScope(const fs::path& home) {
  return {home / "Downloads", home / "Documents", home / "Desktop", home};
}

fs::path FileService::resolve(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  // Resolves the part of the path that exists and appends the rest, so a file about to be created
  // can be judged too.
  fs::path canonical = fs::weakly_canonical(absolute, ec);
  if (ec) canonical = absolute.lexically_normal();
  return canonical;
}

void FileService::allowPicked(const fs::path& path, bool recursive) {
  std::lock_guard lock(mutex_);
  if (recursive) pickedFolders_.insert(resolve(path));
  else pickedFiles_.insert(resolve(path));
}

void FileService::allowNamesIn(const fs::path& folder, const std::vector<std::string>& names) {
  const fs::path dir = resolve(folder);
  std::lock_guard lock(mutex_);
  // isAllowed compares a name with the last component of a resolved path, so a name holding a
  // separator would match nothing.
  for (const std::string& name : names) namedFiles_.insert({dir, name});
}

bool FileService::isAllowed(const fs::path& path) const {
  if (path.empty()) return false;
  // Resolved: a granted name that is a link to somewhere else is judged by
  // where it leads.
  const fs::path resolved = resolve(path);
  // roots_ does not change after construction, so it is read without the lock; the granted sets
  // can grow at any time and need it.
  for (const auto& root : roots_)
    if (isWithin(resolved, root)) return true;
  std::lock_guard lock(mutex_);
  if (pickedFiles_.count(resolved)) return true;
  if (namedFiles_.count({resolved.parent_path(), resolved.filename().string()})) return true;
  for (const auto& folder : pickedFolders_)
    if (isWithin(resolved, folder)) return true;
  return false;
}

std::string FileService::refusal(const char* action, const fs::path& path) const {
  return std::string("Failed to ") + action + ": path not allowed on the configured scope: " +
         path.string();
}

FileResult<bool> FileService::exists(const fs::path& path) const {
  if (!isAllowed(path)) return fail<bool>(refusal("check path", path));
  std::error_code ec;
  return okResult(fs::exists(path, ec));
}

FileResult<std::string> FileService::readText(const fs::path& path, std::uintmax_t maxBytes) const {
  if (!isAllowed(path)) return fail<std::string>(refusal("read file", path));
  std::string text, error;
  if (!readWholeFile(path, maxBytes, text, &error))
    return fail<std::string>("Failed to read file: " + path.filename().string() + " " + error);
  return okResult(std::move(text));
}

FileResult<std::vector<std::uint8_t>> FileService::readBytes(const fs::path& path, std::uintmax_t maxBytes) const {
  auto text = readText(path, maxBytes);
  if (!text.ok()) return fail<std::vector<std::uint8_t>>(text.error);
  return okResult(std::vector<std::uint8_t>(text.value->begin(), text.value->end()));
}

FileResult<std::vector<std::string>> FileService::readLines(const fs::path& path, std::uintmax_t maxBytes) const {
  auto text = readText(path, maxBytes);
  if (!text.ok()) return fail<std::vector<std::string>>(text.error);
  std::vector<std::string> lines;
  std::istringstream in(*text.value);
  for (std::string line; std::getline(in, line);) {
    // getline drops the \n but leaves the \r of a Windows line end: "a\r\nb" gives "a" and "b".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return okResult(std::move(lines));
}

FileResult<std::vector<DirEntry>> FileService::listDir(const fs::path& path) const {
  if (!isAllowed(path)) return fail<std::vector<DirEntry>>(refusal("read dir", path));
  std::error_code ec;
  std::vector<DirEntry> entries;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so an entry whose type cannot be told is listed with both flags false
    // instead of ending the walk.
    std::error_code typeEc;
    entries.push_back({it->path().filename().string(), it->is_directory(typeEc),
                       it->is_regular_file(typeEc)});
  }
  // An error part way drops the entries gathered so far, so a partial listing is not taken for a
  // full one.
  if (ec) return fail<std::vector<DirEntry>>("Failed to read dir: " + ec.message());
  return okResult(std::move(entries));
}

FileResult<bool> FileService::createDir(const fs::path& path, bool recursive) const {
  if (!isAllowed(path)) return fail<bool>(refusal("create dir", path));
  std::error_code ec;
  if (recursive) fs::create_directories(path, ec);
  else fs::create_directory(path, ec);
  // A folder that already exists sets no error and counts as success.
  if (ec) return fail<bool>("Failed to create dir: " + ec.message());
  return okResult(true);
}

FileResult<bool> FileService::writeText(const fs::path& path, const std::string& text) const {
  if (!isAllowed(path)) return fail<bool>(refusal("write file", path));
  std::string error;
  if (!writeFileAtomically(path, text, &error)) return fail<bool>("Failed to write file: " + error);
  return okResult(true);
}

FileResult<bool> FileService::writeBytes(const fs::path& path,
                                         const std::vector<std::uint8_t>& bytes) const {
  return writeText(path, std::string(bytes.begin(), bytes.end()));
}

FileResult<bool> FileService::remove(const fs::path& path) const {
  if (!isAllowed(path)) return fail<bool>(refusal("remove file", path));
  std::error_code ec;
  // When nothing was there, remove returns false without setting ec, hence the separate text.
  if (!fs::remove(path, ec) || ec)
    return fail<bool>("Failed to remove file: " + (ec ? ec.message() : std::string("no such file")));
  return okResult(true);
}

bool FileService::WriteHandle::write(const std::string& data) {
  if (isClosed_) return false;
  text_ += data;
  return true;
}

bool FileService::WriteHandle::close(std::string* error) {
  if (isClosed_) return false;
  // Set before the write, so a handle whose write failed cannot be closed again; a second close
  // returns false and leaves `error` untouched.
  isClosed_ = true;
  return writeFileAtomically(path_, text_, error);
}

FileResult<std::shared_ptr<FileService::WriteHandle>> FileService::openForWrite(const fs::path& path,
                                                                               bool append) const {
  using Handle = std::shared_ptr<WriteHandle>;
  if (!isAllowed(path)) return fail<Handle>(refusal("open file", path));
  std::string start;
  std::error_code ec;
  // The earlier text is read now, within readText's default limit, and a missing file starts
  // empty. The file itself stays as it is until close.
  if (append && fs::exists(path, ec)) {
    auto previous = readText(path);
    if (!previous.ok()) return fail<Handle>("Failed to open file: " + previous.error);
    start = std::move(*previous.value);
  }
  return okResult(std::make_shared<WriteHandle>(path, std::move(start)));
}

}  // namespace tival
