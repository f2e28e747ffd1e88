#pragma once
#include <QObject>
#include <QPointer>

#include "ports/SongDecoding.h"

namespace tival {

// Probing, decoding and filtering on Qt's thread pool; completions are
// delivered on the UI thread (dropped if `context` is gone by then).
class QtSongDecoding final : public SongDecoding {
 public:
  explicit QtSongDecoding(QObject* context) : context_(context) {}

  void probeDuration(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                     std::function<void(double)> done) override;
  void decode(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::function<void(double)> progress,
              std::function<void(std::optional<SampleBuffer>, std::string)> done) override;
  void background(std::function<void()> work, std::function<void()> then) override;
  // Decodes at most the first `maxSeconds` of the song (0: all of it).
  void decodeFirst(std::shared_ptr<const std::vector<std::uint8_t>> bytes, double maxSeconds,
                   std::function<void(double)> progress,
                   std::function<void(std::optional<SampleBuffer>, std::string)> done);

 private:
  QPointer<QObject> context_;
};

}  // namespace tival
