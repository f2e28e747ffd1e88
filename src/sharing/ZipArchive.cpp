/*
 * Builds a ZIP with libzip in a memory buffer and returns a copy of its bytes. The buffer is
 * opened as an archive, the entries are added, the close does the compressing and writing, and the
 * buffer is then read back. Much of the care goes into ownership, since libzip takes over a source
 * on some successful calls and leaves it with the caller on failure.
 */
#include "sharing/ZipArchive.h"

#include <zip.h>

#include <memory>

namespace tival {
namespace {

struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

std::string errorText(zip_error_t* error) {
  const char* text = zip_error_strerror(error);
  return text ? text : "unknown ZIP error";
}

}  // namespace

std::optional<std::vector<std::uint8_t>> buildZipArchive(const std::vector<ZipEntry>& entries, int level,
                                                         std::string* error) {
  auto fail = [error](std::string why) -> std::optional<std::vector<std::uint8_t>> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  zip_error_t zipError;
  zip_error_init(&zipError);
  // The archive is written into this growing memory buffer; it is kept past
  // the archive's close so the bytes can be read back.
  SourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &zipError));
  // No archive exists yet, so the reason is in `zipError`; it has to be copied out before
  // zip_error_fini releases it.
  if (!buffer) {
    const std::string why = errorText(&zipError);
    zip_error_fini(&zipError);
    return fail(why);
  }
  zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &zipError);
  if (!archive) {
    const std::string why = errorText(&zipError);
    zip_error_fini(&zipError);
    return fail(why);
  }
  zip_error_fini(&zipError);
  // The opened archive owns one reference to the buffer and drops it on close or discard. This
  // adds a second one for `buffer` to release; without it the buffer would be freed twice.
  zip_source_keep(buffer.get());

  for (const ZipEntry& entry : entries) {
    // The final 0 means libzip neither copies nor frees the bytes. It reads them during zip_close.
    zip_source_t* data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    if (!data) {
      const std::string why = zip_strerror(archive);
      zip_discard(archive);
      return fail(why);
    }
    // With ZIP_FL_OVERWRITE a repeated name replaces the earlier entry instead of failing.
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      // zip_file_add takes over the source on success alone, so here it is still ours to free.
      zip_source_free(data);
      const std::string why = zip_strerror(archive);
      zip_discard(archive);
      return fail(why);
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level)) != 0) {
      const std::string why = zip_strerror(archive);
      zip_discard(archive);
      return fail(why);
    }
  }
  // A failed close leaves the archive open, so it must be discarded, after its error text has been
  // copied.
  if (zip_close(archive) != 0) {
    const std::string why = zip_strerror(archive);
    zip_discard(archive);
    return fail(why);
  }

  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(buffer.get(), &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
      zip_source_open(buffer.get()) != 0) {
    return fail(errorText(zip_source_error(buffer.get())));
  }
  std::vector<std::uint8_t> bytes(stat.size);
  zip_uint64_t done = 0;
  while (done < stat.size) {
    const zip_int64_t n = zip_source_read(buffer.get(), bytes.data() + done, stat.size - done);
    // Zero is an early end and a negative value an error; both leave `done` short, which the check
    // after the loop reports.
    if (n <= 0) break;
    done += static_cast<zip_uint64_t>(n);
  }
  zip_source_close(buffer.get());
  if (done != stat.size) return fail("the archive could not be read back from memory");
  return bytes;
}

}  // namespace tival
