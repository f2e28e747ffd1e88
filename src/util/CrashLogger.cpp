/*
 * Keeps recent breadcrumbs in two forms: a ring of shared entries that an executor task turns into
 * text for the sink, and fixed character slots that a signal handler can write out without
 * allocating. A call to log fills both under mutex_ and then asks for a flush, where dirty_ and
 * flushScheduled_ let one task absorb breadcrumbs that arrive while it writes. The slots, their
 * count and the paths are globals, so they belong to the process and not to one logger. The
 * destructor waits for flushes in flight, so the executor must still be able to finish them.
 */
#include "util/CrashLogger.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <thread>

#include "ports/Executor.h"
#include "util/Log.h"

namespace tival {

// Not owned. A logger that is still installed takes itself out in its destructor.
std::atomic<CrashLogger*> CrashLogger::current_{nullptr};

namespace {

std::int64_t systemNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The memory part of a line: "<used>MB/<limit>MB".
std::string memoryText(const MemoryReading& m) {
  // Adds half a mebibyte before the shift, so the value is rounded to the nearest: 1.5 MiB shows
  // as 2MB, not 1MB.
  auto mb = [](std::uint64_t bytes) { return std::to_string((bytes + (1u << 19)) >> 20) + "MB"; };
  return mb(m.usedBytes) + "/" + mb(m.limitBytes);
}

// How often a breadcrumb reads the process's memory afresh; in between it
// carries the last reading, so logging stays cheap.
constexpr std::int64_t MEMORY_READ_INTERVAL_MS = 250;

// ---- What the fatal-signal handler writes --------------------------------
// Lines are laid out when logged, into fixed slots, so the handler only
// copies bytes. A slot holds the line without its details.
constexpr std::size_t SIGNAL_LINE_BYTES = 160;
char signalLines[CrashLogger::MAX_LOG_SIZE][SIGNAL_LINE_BYTES];
// Counts lines since the start or the last clear, not slots in use; line n sits in slot n %
// MAX_LOG_SIZE.
std::atomic<std::uint64_t> signalLineCount{0};
char signalPath[4096];
// The extra 8 bytes leave room for ".tmp" and its terminator after the longest path that
// signalPath can hold.
char signalTempPath[4096 + 8];
std::atomic<bool> signalHandlerInstalled{false};
constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Appends at index `at`, which must be below `cap`, and returns the index of the new terminator so
// that calls can be chained. Text that does not fit is cut off, and the result stays terminated.
std::size_t appendText(char* out, std::size_t at, std::size_t cap, const char* text) {
  while (*text && at + 1 < cap) out[at++] = *text++;
  out[at] = '\0';
  return at;
}

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Works only from memory prepared earlier, as the heap or a lock may be in any state when the
// signal arrives. The text goes to the temporary path and is renamed after the fsync, so the log
// at signalPath is replaced in one step. The signal is blocked while its own handler runs, so the
// one raised at the end takes effect on return.
void onFatalSignal(int sig) {
  const int fd = ::open(signalTempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    // Pairs with the release store in rememberForSignal: a line that is counted here has its bytes
    // in its slot.
    const std::uint64_t count = signalLineCount.load(std::memory_order_acquire);
    const std::uint64_t first = count > CrashLogger::MAX_LOG_SIZE ? count - CrashLogger::MAX_LOG_SIZE : 0;
    for (std::uint64_t i = first; i < count; ++i) {
      const char* line = signalLines[i % CrashLogger::MAX_LOG_SIZE];
      writeAll(fd, line, ::strnlen(line, SIGNAL_LINE_BYTES));
      writeAll(fd, "\n", 1);
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char last[96];
    CrashLogger::isoTimestamp(static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000, last);
    std::size_t at = ::strlen(last);
    at = appendText(last, at, sizeof last, " [FATAL] Signal ");
    appendText(last, at, sizeof last, signalName(sig));
    writeAll(fd, last, ::strlen(last));
    ::fsync(fd);
    ::close(fd);
    ::rename(signalTempPath, signalPath);
  }
  // Let the signal end the process as it would have (core dump included).
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

// Rounds down rather than toward zero, so times before 1970 work too: -1 ms is second -1 with 999
// ms left, printed as 1969-12-31T23:59:59.999Z.
void CrashLogger::isoTimestamp(std::int64_t ms, char* out) {
  // Days to civil date (proleptic Gregorian), without any library call.
  std::int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  const int millis = static_cast<int>(ms - secs * 1000);
  std::int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  const int daySecs = static_cast<int>(secs - days * 86400);
  // Moves day 0 to 1 March of year 0. With years starting in March, the leap day falls at the end
  // of a year and month lengths follow one formula. Eras are blocks of 400 years, or 146097 days.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. For 2 January 1970, doy is 307, so mp is 10, the day is 307 -
  // 306 + 1 = 2, the month is 1, and the year moves up from 1969 to 1970.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  if (month <= 2) ++year;
  auto put = [&out](int at, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      out[at + i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  };
  // Clamped because the field has exactly four digits; the offsets after it are fixed.
  put(0, static_cast<unsigned>(std::clamp<std::int64_t>(year, 0, 9999)), 4);
  out[4] = '-';
  put(5, month, 2);
  out[7] = '-';
  put(8, day, 2);
  out[10] = 'T';
  put(11, static_cast<unsigned>(daySecs / 3600), 2);
  out[13] = ':';
  put(14, static_cast<unsigned>(daySecs / 60 % 60), 2);
  out[16] = ':';
  put(17, static_cast<unsigned>(daySecs % 60), 2);
  out[19] = '.';
  put(20, static_cast<unsigned>(millis), 3);
  out[23] = 'Z';
  out[24] = '\0';
}

CrashLogger::CrashLogger(Executor& writer, Sink sink, Clock clock, MemoryProbe memory)
    : writer_(writer),
      sink_(std::move(sink)),
      clock_(clock ? std::move(clock) : Clock(systemNowMs)),
      memory_(memory ? std::move(memory) : MemoryProbe(readProcessMemory)) {
  // Reserved up front so that push_back does not reallocate while log holds the lock.
  ring_.reserve(MAX_LOG_SIZE);
}

CrashLogger::~CrashLogger() {
  // Uninstalls first, so that breadcrumb no longer finds this logger while the destructor waits.
  if (current() == this) install(nullptr);
  // A flush still running on the pool uses this object.
  while (flushesInFlight_.load() > 0) std::this_thread::yield();
}

std::string CrashLogger::formatLine(const Breadcrumb& e) {
  char stamp[32];
  isoTimestamp(e.timestampMs, stamp);
  std::string line = stamp;
  line += " [";
  line += e.category;
  line += "] ";
  line += e.action;
  if (!e.details.empty()) {
    line += " | ";
    line += e.details.dump();
  }
  if (e.memory) {
    line += " | Memory: ";
    line += memoryText(*e.memory);
  }
  return line;
}

// Called with mutex_ held, which makes this the only writer and lets the count be read relaxed.
// The count goes up last, once the slot is complete.
void CrashLogger::rememberForSignal(const Breadcrumb& e) {
  const std::uint64_t n = signalLineCount.load(std::memory_order_relaxed);
  char* slot = signalLines[n % MAX_LOG_SIZE];
  isoTimestamp(e.timestampMs, slot);
  // The timestamp is 24 characters long, so the text continues over its terminator.
  std::size_t at = 24;
  at = appendText(slot, at, SIGNAL_LINE_BYTES, " [");
  at = appendText(slot, at, SIGNAL_LINE_BYTES, e.category.c_str());
  at = appendText(slot, at, SIGNAL_LINE_BYTES, "] ");
  appendText(slot, at, SIGNAL_LINE_BYTES, e.action.c_str());
  signalLineCount.store(n + 1, std::memory_order_release);
}

void CrashLogger::log(std::string category, std::string action, Json details) {
  Breadcrumb entry;
  entry.timestampMs = clock_();
  entry.category = std::move(category);
  entry.action = std::move(action);
  if (!details.is_null()) entry.details = std::move(details);
  {
    std::lock_guard lock(mutex_);
    // The second test covers a clock that was set back; without it the old reading would be kept
    // until time caught up again.
    if (entry.timestampMs - lastMemoryMs_ >= MEMORY_READ_INTERVAL_MS || entry.timestampMs < lastMemoryMs_) {
      // The probe and the logging below run with mutex_ held, so neither may call back into this
      // logger: the mutex is not recursive.
      lastMemory_ = memory_();
      lastMemoryMs_ = entry.timestampMs;
    }
    entry.memory = lastMemory_;
    // Must come before the entry is moved into the ring, which empties its strings.
    rememberForSignal(entry);
    if (Log::generalEnabled()) {
      std::string text = "\xF0\x9F\x93\x8B CrashLog [" + entry.category + "] " + entry.action;
      if (entry.memory) text += " [Mem: " + memoryText(*entry.memory) + "]";
      if (!entry.details.empty()) text += " " + entry.details.dump();
      Log::info(text);
    }
    auto kept = std::make_shared<const Breadcrumb>(std::move(entry));
    if (ring_.size() < MAX_LOG_SIZE) {
      ring_.push_back(std::move(kept));
    } else {
      // Once the ring is full, head_ marks the oldest entry. The new one takes its place, and the
      // next slot becomes the oldest.
      ring_[head_] = std::move(kept);
      head_ = (head_ + 1) % MAX_LOG_SIZE;
    }
  }
  // Outside the lock, because an executor that ran the task at once would block in snapshot on the
  // same mutex.
  scheduleFlush();
}

void CrashLogger::scheduleFlush() {
  // Set before the flag is tested, so a flush that is already running can see that there is more
  // to write.
  dirty_.store(true, std::memory_order_release);
  if (flushScheduled_.exchange(true, std::memory_order_acq_rel)) return;
  // Counted before the task is handed over, so the destructor also waits for a flush that has not
  // started.
  ++flushesInFlight_;
  writer_.run([this] { flush(); });
}

void CrashLogger::flush() {
  // One flush at a time; breadcrumbs logged while it writes make it go
  // round again, so the last write always holds the latest list.
  for (;;) {
    // Cleared before the snapshot is taken. Clearing it after the write would lose the mark of a
    // breadcrumb logged during the write.
    dirty_.store(false, std::memory_order_release);
    writeToFile();
    flushScheduled_.store(false, std::memory_order_release);
    // The flag is released before dirty_ is tested, so a breadcrumb arriving in between can
    // schedule its own flush. If both sides want to go on, the exchange lets just one do so.
    if (!dirty_.load(std::memory_order_acquire) || flushScheduled_.exchange(true, std::memory_order_acq_rel)) break;
  }
  // Must stay the last use of this object, since the destructor may finish as soon as the count
  // reaches zero.
  --flushesInFlight_;
}

std::vector<std::shared_ptr<const Breadcrumb>> CrashLogger::snapshot() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<const Breadcrumb>> out;
  out.reserve(ring_.size());
  // While the ring is filling, head_ is 0 and this is plain order; once full, it starts at the
  // oldest and wraps. An empty ring skips the loop, so there is no modulo by zero.
  for (std::size_t i = 0; i < ring_.size(); ++i) out.push_back(ring_[(head_ + i) % ring_.size()]);
  return out;
}

std::vector<Breadcrumb> CrashLogger::entries() const {
  std::vector<Breadcrumb> out;
  for (const auto& e : snapshot()) out.push_back(*e);
  return out;
}

std::string CrashLogger::fileText() const {
  std::string text;
  bool first = true;
  for (const auto& e : snapshot()) {
    if (!first) text += '\n';
    first = false;
    text += formatLine(*e);
  }
  return text;
}

void CrashLogger::writeToFile() {
  if (!sink_) return;
  std::string error;
  // A log that cannot be written is reported and otherwise ignored.
  if (!sink_(fileText(), &error)) Log::error("Failed to write crash log: " + error);
}

// Empties the ring and the signal slots together, but schedules no flush: the written log keeps
// its text until the next write.
void CrashLogger::clear() {
  std::lock_guard lock(mutex_);
  ring_.clear();
  head_ = 0;
  signalLineCount.store(0, std::memory_order_release);
}

bool CrashLogger::installFatalSignalHandler(const std::string& crashLogPath) {
  // The path must fit with its terminator, so at most 4095 bytes are accepted.
  if (crashLogPath.empty() || crashLogPath.size() >= sizeof signalPath) return false;
  std::memcpy(signalPath, crashLogPath.c_str(), crashLogPath.size() + 1);
  std::memcpy(signalTempPath, crashLogPath.c_str(), crashLogPath.size());
  std::memcpy(signalTempPath + crashLogPath.size(), ".tmp", 5);
  // The paths are already copied here, so a later call only changes the destination and leaves the
  // handlers as they are.
  if (signalHandlerInstalled.exchange(true)) return true;
  // Its own stack, so a stack overflow can still be written down.
  static char altStack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  ::sigaltstack(&ss, nullptr);
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  sigemptyset(&action.sa_mask);
  // SA_ONSTACK is what makes the handler use the stack above. SA_RESETHAND restores the default
  // action on entry, so the same fault inside the handler cannot call it again.
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  for (int sig : FATAL_SIGNALS) ::sigaction(sig, &action, nullptr);
  return true;
}

}  // namespace tival
