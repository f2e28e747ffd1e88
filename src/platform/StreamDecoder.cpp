/*
 * Decodes an audio file held in memory into interleaved stereo floats at one fixed rate, a chunk
 * at a time. `open` builds the FFmpeg chain of reader, demuxer, decoder and resampler; `read`
 * copies from `pending` and has it refilled when it runs dry. `seek` resets the chain, then has
 * frames before the target dropped during conversion. The position is a count of output frames,
 * moved on by `read` and set anew by `seek`. These calls share state without a lock, so they must
 * not overlap.
 */
#include "platform/StreamDecoder.h"
#include "platform/MemoryAvio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tival {

// FFmpeg reports recoverable stream oddities on stderr; the program says
// what matters itself.
static const bool quietLibraryLogs = [] {
  // The static initializer sets this at program start; the level applies to FFmpeg in the whole
  // process.
  av_log_set_level(AV_LOG_ERROR);
  return true;
}();

struct StreamDecoder::Impl {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // kept alive for the reader
  // The I/O context keeps the address of this member, so an Impl must stay where it was allocated.
  MemoryReader reader;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  bool leftOnly = false;
  int swrChannels = 2;  // a mono song is converted as mono and doubled, at full level
  bool eof = false;
  double duration = 0;
  std::int64_t nextFrame = 0;     // output frame index of the next frame read
  std::int64_t skipFrames = 0;    // frames to drop after a seek to land exactly
  std::vector<float> pending;     // decoded, not yet read (interleaved stereo)
  // Counts floats, not frames; everything in `pending` before it has been read.
  std::size_t pendingOffset = 0;

  ~Impl() { close(); }

  // Also cleans up a half-finished `open`, since FFmpeg's free functions accept null pointers. The
  // demuxer is closed before the I/O context it reads through.
  void close() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    swr_free(&swr);
    avcodec_free_context(&codec);
    if (format) avformat_close_input(&format);
    if (io) {
      // Freed through the context rather than through the pointer from `open`, because FFmpeg may
      // have replaced the buffer meanwhile.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  // Decodes the next chunk into `pending`; false at the end of the song.
  bool decodeMore() {
    while (!eof) {
      // Takes finished frames out before feeding more input. Any result other than a frame or the
      // end of the stream goes on to read another packet.
      const int got = avcodec_receive_frame(codec, frame);
      if (got == 0) {
        convertFrame();
        av_frame_unref(frame);
        // A frame can add nothing, for example when it lies wholly before a seek target; then the
        // loop goes on to the next one.
        if (pendingOffset < pending.size()) return true;
        continue;
      }
      if (got == AVERROR_EOF) {
        eof = true;
        break;
      }
      // Needs input.
      int read = av_read_frame(format, packet);
      if (read < 0) {
        // A null packet tells the decoder that no more input follows, so it gives up the frames it
        // was holding back.
        avcodec_send_packet(codec, nullptr);
        // Drain what the decoder still holds.
        while (avcodec_receive_frame(codec, frame) == 0) {
          convertFrame();
          av_frame_unref(frame);
        }
        eof = true;
        break;
      }
      // Packets of other streams, such as a cover picture, are read and dropped.
      if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
    }
    // Draining may have filled `pending` although `eof` is set, so the answer depends on what is
    // waiting, not on the flag.
    return pendingOffset < pending.size();
  }

  void convertFrame() {
    const int maxOut = swr_get_out_samples(swr, frame->nb_samples);
    if (maxOut <= 0) return;
    // Sized for stereo even when the conversion is mono, which leaves room to double the samples
    // in place.
    std::vector<float> converted(static_cast<size_t>(maxOut) * OUTPUT_CHANNELS);
    std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(converted.data())};
    const int n = swr_convert(swr, outPlanes, maxOut, const_cast<const std::uint8_t**>(frame->extended_data),
                              frame->nb_samples);
    if (n <= 0) return;
    // Works from the end so that no sample is overwritten before it is read: of three, sample 2
    // goes to places 4 and 5, then 1 to 2 and 3, then 0 to 0 and 1.
    if (swrChannels == 1)
      for (int i = n - 1; i >= 0; --i) converted[2 * i] = converted[2 * i + 1] = converted[i];
    converted.resize(static_cast<size_t>(n) * OUTPUT_CHANNELS);
    if (leftOnly)
      for (int i = 0; i < n; ++i) converted[2 * i + 1] = converted[2 * i];
    // Drop what lies before an exact seek target.
    std::size_t start = 0;
    if (skipFrames > 0) {
      // The drop may span several frames: 3000 to skip in chunks of 1024 takes 1024, 1024 and 952,
      // and keeps the last 72 of the third.
      const auto drop = std::min<std::int64_t>(skipFrames, n);
      skipFrames -= drop;
      start = static_cast<std::size_t>(drop) * OUTPUT_CHANNELS;
    }
    // Once everything has been read the buffer starts over, so it does not grow with the length of
    // the song.
    if (pendingOffset >= pending.size()) {
      pending.clear();
      pendingOffset = 0;
    }
    pending.insert(pending.end(), converted.begin() + static_cast<long>(start), converted.end());
  }
};

StreamDecoder::StreamDecoder() = default;
StreamDecoder::~StreamDecoder() = default;

std::string StreamDecoder::open(std::shared_ptr<const std::vector<std::uint8_t>> bytes, bool leftChannelOnly) {
  // Drops the previous song at once, even if the new one turns out not to open. A caller that
  // wants to keep the old one opens into a second decoder, as SongPlayer::load does.
  impl_ = std::make_unique<Impl>();
  Impl& d = *impl_;
  d.bytes = std::move(bytes);
  d.leftOnly = leftChannelOnly;
  if (!d.bytes || d.bytes->empty()) {
    impl_.reset();
    return "the file is empty";
  }
  constexpr int IO_BUFFER = 64 * 1024;
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(IO_BUFFER));
  // The reader aims into the shared byte vector, which `d.bytes` keeps alive as long as this Impl.
  d.reader = MemoryReader{d.bytes->data(), static_cast<std::int64_t>(d.bytes->size()), 0};
  d.io = avio_alloc_context(buffer, IO_BUFFER, 0, &d.reader, &MemoryReader::read, nullptr, &MemoryReader::seek);
  d.format = avformat_alloc_context();
  d.format->pb = d.io;
  d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  std::string error;
  const AVCodec* decoder = nullptr;
  if (avformat_open_input(&d.format, nullptr, nullptr, nullptr) < 0) {
    // On failure avformat_open_input has already freed the context, so the pointer must be null
    // when close() runs.
    d.format = nullptr;
    error = "not a playable audio file";
  } else if (avformat_find_stream_info(d.format, nullptr) < 0) {
    error = "could not read the stream information";
  } else if ((d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0)) < 0 || !decoder) {
    error = "the file has no audio stream";
  } else {
    d.codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(d.codec, d.format->streams[d.stream]->codecpar);
    if (avcodec_open2(d.codec, decoder, nullptr) < 0 || d.codec->sample_rate <= 0)
      error = "could not open the audio decoder";
  }
  if (error.empty()) {
    d.swrChannels = d.codec->ch_layout.nb_channels == 1 ? 1 : OUTPUT_CHANNELS;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, d.swrChannels);
    if (swr_alloc_set_opts2(&d.swr, &outLayout, AV_SAMPLE_FMT_FLT, OUTPUT_RATE, &d.codec->ch_layout,
                            d.codec->sample_fmt, d.codec->sample_rate, 0, nullptr) < 0 ||
        swr_init(d.swr) < 0)
      error = "could not set up sample conversion";
  }
  if (!error.empty()) {
    // Destroying the Impl runs close(), which releases whatever had been set up by then.
    impl_.reset();
    return error;
  }
  const AVStream* s = d.format->streams[d.stream];
  // The stream's own duration comes first, in its time base: 441000 units of 1/44100 s are 10 s.
  // The container's duration is the fallback, and 0 means that neither is known.
  if (s->duration != AV_NOPTS_VALUE && s->duration > 0) d.duration = s->duration * av_q2d(s->time_base);
  else if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0)
    d.duration = static_cast<double>(d.format->duration) / AV_TIME_BASE;
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  return {};
}

bool StreamDecoder::isOpen() const { return impl_ != nullptr; }
double StreamDecoder::durationSec() const { return impl_ ? impl_->duration : 0.0; }
double StreamDecoder::positionSec() const {
  return impl_ ? static_cast<double>(impl_->nextFrame) / OUTPUT_RATE : 0.0;
}
bool StreamDecoder::atEnd() const {
  // The end needs both conditions, because frames can still wait in `pending` after the input has
  // run out. A closed decoder counts as ended.
  return !impl_ || (impl_->eof && impl_->pendingOffset >= impl_->pending.size());
}

std::size_t StreamDecoder::read(float* out, std::size_t frames) {
  if (!impl_) return 0;
  Impl& d = *impl_;
  std::size_t done = 0;
  while (done < frames) {
    if (d.pendingOffset >= d.pending.size() && !d.decodeMore()) break;
    const std::size_t available = (d.pending.size() - d.pendingOffset) / OUTPUT_CHANNELS;
    const std::size_t n = std::min(available, frames - done);
    std::memcpy(out + done * OUTPUT_CHANNELS, d.pending.data() + d.pendingOffset, n * OUTPUT_CHANNELS * sizeof(float));
    d.pendingOffset += n * OUTPUT_CHANNELS;
    done += n;
  }
  // Only frames handed out move the position, not those still in `pending`. A count below `frames`
  // means that the song has ended.
  d.nextFrame += static_cast<std::int64_t>(done);
  return done;
}

void StreamDecoder::seek(double seconds) {
  if (!impl_) return;
  Impl& d = *impl_;
  seconds = std::max(0.0, seconds);
  const AVStream* s = d.format->streams[d.stream];
  const auto ts = static_cast<std::int64_t>(seconds / av_q2d(s->time_base));
  // Asks for a landing point at or before the target, because surplus frames can be dropped but
  // missing ones cannot be made up.
  av_seek_frame(d.format, d.stream, ts, AVSEEK_FLAG_BACKWARD);
  // Flushing also takes the decoder out of draining, so a seek works after the end of the song.
  // Initializing the resampler again clears samples it buffered from the old position.
  avcodec_flush_buffers(d.codec);
  swr_init(d.swr);
  d.pending.clear();
  d.pendingOffset = 0;
  d.eof = false;
  d.skipFrames = 0;
  // Decode the first frame after the seek to learn where it landed, then
  // drop frames up to the exact target.
  const std::int64_t target = std::llround(seconds * OUTPUT_RATE);
  for (;;) {
    int got = avcodec_receive_frame(d.codec, d.frame);
    if (got == AVERROR(EAGAIN)) {
      if (av_read_frame(d.format, d.packet) < 0) {
        d.eof = true;
        break;
      }
      if (d.packet->stream_index == d.stream) avcodec_send_packet(d.codec, d.packet);
      av_packet_unref(d.packet);
      continue;
    }
    if (got < 0) {
      d.eof = true;
      break;
    }
    std::int64_t pts = d.frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = d.frame->pts;
    const double frameStart = pts == AV_NOPTS_VALUE ? 0.0 : pts * av_q2d(s->time_base);
    const std::int64_t startFrame = std::llround(std::max(0.0, frameStart) * OUTPUT_RATE);
    // With the target at output frame 48000 and a decoded frame starting at 47616, 384 frames are
    // dropped and the position becomes 48000. A start at 48500 drops none and the position is
    // 48500.
    d.skipFrames = std::max<std::int64_t>(0, target - startFrame);
    d.convertFrame();
    av_frame_unref(d.frame);
    // When the landing frame already lies past the target, start there.
    d.nextFrame = std::max(target, startFrame);
    // A frame wholly before the target leaves `pending` empty with frames still to skip, so the
    // next one is decoded and its own timestamp sets the skip again.
    if (d.skipFrames == 0 || d.pendingOffset < d.pending.size()) break;
  }
  // With nothing decoded before the input ended, the position still reports the requested time.
  if (d.eof && d.pending.empty()) d.nextFrame = target;
}

}  // namespace tival
