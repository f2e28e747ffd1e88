/*
 * Turns raw pixel frames and float sound into a WebM file through FFmpeg. Opening sets up the
 * muxer, the encoders and the colour converter and writes the header before a writer is handed
 * out. Pictures go through the scaler straight to the video encoder, while sound goes through a
 * resampler into a sample queue that is cut into encoder-sized frames. Both paths meet in one
 * encode step that feeds the shared muxer. Finishing flushes video, then sound, then writes the
 * trailer and renames the file; if any of that fails, the temporary file is deleted.
 */
#include "platform/WebmWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

namespace tival {
namespace {

// The rate of the encoder, the resampler's output and the queue, so sound times are plain sample
// counts in 1/48000 s.
constexpr int AUDIO_RATE = 48000;

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

// Owns every FFmpeg object of one video. Pointers stay null until they are set up, so cleanup
// works from any stage of a half-done opening.
struct WebmWriter::Impl {
  Settings settings;
  std::string target;
  std::string temporary;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* videoFrame = nullptr;
  AVFrame* audioFrame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scale = nullptr;
  SwrContext* resample = nullptr;
  int resampleChannels = 0, resampleRate = 0;
  bool resampleInterleaved = false;
  // Holds converted samples until a whole encoder frame is there, since callers may pass blocks of
  // any length.
  AVAudioFifo* fifo = nullptr;
  // Time of the next sound frame, equal to the number of samples already taken from the queue.
  std::int64_t audioPts = 0;
  bool headerWritten = false;
  // Set after a successful rename and also after abandoning: it means the destructor has no
  // temporary file left to remove.
  bool finished = false;
  const char* codecName = "";

  ~Impl() {
    if (!finished) abandon();
    release();
  }
  // Can run repeatedly, because each pointer is null afterwards. The output is closed first, as it
  // is reached through the format context. The calls that take a plain pointer cannot clear it,
  // hence the resets by hand.
  void release() {
    if (format && format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
    format = nullptr;
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    av_frame_free(&videoFrame);
    av_frame_free(&audioFrame);
    av_packet_free(&packet);
    sws_freeContext(scale);
    scale = nullptr;
    swr_free(&resample);
    if (fifo) av_audio_fifo_free(fifo);
    fifo = nullptr;
  }
  // The file is closed before it is deleted. The path is still empty if opening stopped before
  // choosing one.
  void abandon() {
    release();
    if (!temporary.empty()) std::remove(temporary.c_str());
    finished = true;
  }

  // Sends `frame` (nothing: flush) to `codec` and writes every packet out.
  bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string* error) {
    int ret = avcodec_send_frame(codec, frame);
    if (ret < 0) {
      if (error) *error = "encoding failed: " + avError(ret);
      return false;
    }
    // One frame may yield no packet or several, so the encoder is emptied each time. EAGAIN means
    // it wants more input, EOF that a flush is complete; both are normal ends.
    for (;;) {
      ret = avcodec_receive_packet(codec, packet);
      if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
      if (ret < 0) {
        if (error) *error = "encoding failed: " + avError(ret);
        return false;
      }
      // The muxer may replace the stream's time base when the header is written. With 1/30 in the
      // encoder and 1/1000 in the stream, time 3 becomes 100.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      ret = av_interleaved_write_frame(format, packet);
      av_packet_unref(packet);
      if (ret < 0) {
        if (error) *error = "writing the video failed: " + avError(ret);
        return false;
      }
    }
  }

  // Encodes whole Opus frames from the queue (and the rest when flushing).
  bool drainAudio(bool flushing, std::string* error) {
    const int frameSize = audio->frame_size > 0 ? audio->frame_size : 960;
    // With 2500 samples queued and frames of 960, two frames go out and 580 samples wait for more
    // sound. Only a flush sends those 580 as a short last frame.
    while (av_audio_fifo_size(fifo) >= frameSize || (flushing && av_audio_fifo_size(fifo) > 0)) {
      const int n = std::min(frameSize, av_audio_fifo_size(fifo));
      // A new buffer is taken for each frame, because the encoder may still hold a reference to
      // the previous one.
      av_frame_unref(audioFrame);
      audioFrame->nb_samples = frameSize;
      audioFrame->format = audio->sample_fmt;
      audioFrame->sample_rate = AUDIO_RATE;
      av_channel_layout_copy(&audioFrame->ch_layout, &audio->ch_layout);
      if (av_frame_get_buffer(audioFrame, 0) < 0) {
        if (error) *error = "out of memory for sound";
        return false;
      }
      // A last partial frame is padded with silence; its length still counts.
      av_samples_set_silence(audioFrame->data, 0, frameSize, audio->ch_layout.nb_channels, audio->sample_fmt);
      av_audio_fifo_read(fifo, reinterpret_cast<void**>(audioFrame->data), n);
      // The buffer was allocated at full size; the count is lowered only for an encoder that
      // accepts a short last frame. Others get the whole padded frame.
      audioFrame->nb_samples = flushing && n < frameSize && audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME
                                   ? n
                                   : frameSize;
      audioFrame->pts = audioPts;
      // Advances by real samples, not padding: after frames of 960, 960 and 580 it stands at 2500.
      audioPts += n;
      if (!encode(audio, audioStream, audioFrame, error)) return false;
    }
    return true;
  }
};

WebmWriter::WebmWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the pointer needs the complete Impl, whose destructor abandons
// an unfinished file.
WebmWriter::~WebmWriter() = default;

std::unique_ptr<WebmWriter> WebmWriter::open(const std::string& target, const Settings& s, std::string* error) {
  // Returning through this also destroys the local Impl, which frees whatever was set up so far
  // and removes the temporary file.
  auto fail = [error](std::string why) -> std::unique_ptr<WebmWriter> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  // YUV420P stores one colour sample for each 2 × 2 block of pixels, so both sides must divide by
  // two.
  if (s.width < 2 || s.height < 2 || s.width % 2 || s.height % 2) return fail("the video size must be even");
  auto impl = std::make_unique<Impl>();
  impl->settings = s;
  impl->target = target;
  const std::filesystem::path path(target);
  std::string stem = path.filename().string();
  if (stem.size() > 200) stem.resize(200);
  // Stays in the target's directory so that the final rename does not cross file systems. The
  // process id keeps two programs writing the same target apart: "out/a.webm" in process 4321
  // gives "out/.a.webm.part-4321".
  impl->temporary =
      (path.parent_path() / ("." + stem + ".part-" + std::to_string(::getpid()))).string();

  // The format is named outright, since the temporary name's ending would not reveal it.
  int ret = avformat_alloc_output_context2(&impl->format, nullptr, "webm", impl->temporary.c_str());
  if (ret < 0 || !impl->format) return fail("WebM is not available: " + avError(ret));

  const AVCodec* vp = avcodec_find_encoder_by_name("libvpx-vp9");
  if (!vp) vp = avcodec_find_encoder_by_name("libvpx");
  if (!vp) return fail("no VP9 or VP8 encoder is available");
  impl->codecName = vp->id == AV_CODEC_ID_VP9 ? "VP9" : "VP8";
  impl->video = avcodec_alloc_context3(vp);
  AVCodecContext* v = impl->video;
  v->width = s.width;
  v->height = s.height;
  v->pix_fmt = AV_PIX_FMT_YUV420P;
  v->time_base = AVRational{1, s.timeBase};
  v->framerate = AVRational{s.frameRate, 1};
  v->bit_rate = s.videoBitRate;
  // At most two seconds between key frames at the nominal rate, 60 frames at 30 per second, which
  // bounds how far a player must decode after a seek.
  v->gop_size = s.frameRate * 2;
  v->thread_count = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  v->color_range = AVCOL_RANGE_MPEG;
  v->colorspace = AVCOL_SPC_BT709;
  v->color_primaries = AVCOL_PRI_BT709;
  v->color_trc = AVCOL_TRC_BT709;
  // Real-time settings: a video is made at least as fast as it plays.
  av_opt_set(v->priv_data, "deadline", "realtime", 0);
  av_opt_set_int(v->priv_data, "cpu-used", 8, 0);
  av_opt_set_int(v->priv_data, "lag-in-frames", 0, 0);
  if (vp->id == AV_CODEC_ID_VP9) {
    av_opt_set_int(v->priv_data, "row-mt", 1, 0);
    av_opt_set_int(v->priv_data, "tile-columns", 2, 0);
  }
  // Must be set before the encoder opens; the codec headers then land in the context and are
  // copied to the stream below.
  if (impl->format->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((ret = avcodec_open2(v, vp, nullptr)) < 0) return fail(std::string("the video encoder did not start: ") + avError(ret));
  impl->videoStream = avformat_new_stream(impl->format, nullptr);
  impl->videoStream->time_base = v->time_base;
  avcodec_parameters_from_context(impl->videoStream->codecpar, v);

  if (s.withAudio) {
    const AVCodec* opus = avcodec_find_encoder_by_name("libopus");
    if (!opus) opus = avcodec_find_encoder(AV_CODEC_ID_OPUS);
    if (!opus) return fail("no Opus encoder is available");
    impl->audio = avcodec_alloc_context3(opus);
    AVCodecContext* a = impl->audio;
    a->sample_rate = AUDIO_RATE;
    av_channel_layout_default(&a->ch_layout, 2);
    a->sample_fmt = AV_SAMPLE_FMT_FLT;
    // Starts from the encoder's first listed format, but interleaved float wins wherever it is
    // listed.
    if (opus->sample_fmts) {
      a->sample_fmt = opus->sample_fmts[0];
      for (const AVSampleFormat* f = opus->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_FLT) a->sample_fmt = AV_SAMPLE_FMT_FLT;
    }
    a->bit_rate = s.audioBitRate;
    a->time_base = AVRational{1, AUDIO_RATE};
    if (impl->format->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((ret = avcodec_open2(a, opus, nullptr)) < 0) return fail("the sound encoder did not start: " + avError(ret));
    impl->audioStream = avformat_new_stream(impl->format, nullptr);
    impl->audioStream->time_base = a->time_base;
    avcodec_parameters_from_context(impl->audioStream->codecpar, a);
    // Room for one second to begin with; the queue grows when more is written.
    impl->fifo = av_audio_fifo_alloc(a->sample_fmt, 2, AUDIO_RATE);
    impl->audioFrame = av_frame_alloc();
  }

  if ((ret = avio_open(&impl->format->pb, impl->temporary.c_str(), AVIO_FLAG_WRITE)) < 0)
    return fail("cannot write " + impl->temporary + ": " + avError(ret));
  // Both streams must exist by now, because the header describes them.
  if ((ret = avformat_write_header(impl->format, nullptr)) < 0) {
    impl->abandon();
    return fail("cannot start the WebM file: " + avError(ret));
  }
  impl->headerWritten = true;
  impl->packet = av_packet_alloc();
  impl->videoFrame = av_frame_alloc();
  impl->videoFrame->format = AV_PIX_FMT_YUV420P;
  impl->videoFrame->width = s.width;
  impl->videoFrame->height = s.height;
  av_frame_get_buffer(impl->videoFrame, 0);
  impl->scale = sws_getContext(s.width, s.height, AV_PIX_FMT_BGRA, s.width, s.height, AV_PIX_FMT_YUV420P,
                               SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!impl->scale) {
    impl->abandon();
    return fail("the colour conversion is not available");
  }
  return std::unique_ptr<WebmWriter>(new WebmWriter(std::move(impl)));
}

bool WebmWriter::addFrame(const std::uint32_t* pixels, int stride, std::int64_t pts, std::string* error) {
  Impl& m = *impl_;
  // The same frame is reused for every picture. If the encoder still refers to its buffer, this
  // gives the frame its own copy, so drawing the next picture cannot alter one being encoded.
  if (av_frame_make_writable(m.videoFrame) < 0) {
    if (error) *error = "out of memory for a frame";
    return false;
  }
  // 0xffRRGGBB words are B, G, R, A bytes in memory on this little-endian machine.
  const std::uint8_t* source[1] = {reinterpret_cast<const std::uint8_t*>(pixels)};
  const int sourceStride[1] = {stride};
  sws_scale(m.scale, source, sourceStride, 0, m.settings.height, m.videoFrame->data, m.videoFrame->linesize);
  m.videoFrame->pts = pts;
  return m.encode(m.video, m.videoStream, m.videoFrame, error);
}

bool WebmWriter::addAudio(const float* const* planes, bool interleaved, int channels, int rate, int frames,
                          std::string* error) {
  Impl& m = *impl_;
  // Without a sound track this succeeds and does nothing, so callers need not check for one.
  if (!m.audio || frames <= 0) return true;
  // The converter carries samples over between calls, so it is kept as long as the input format
  // stays the same.
  if (!m.resample || channels != m.resampleChannels || rate != m.resampleRate || interleaved != m.resampleInterleaved) {
    swr_free(&m.resample);
    AVChannelLayout in;
    av_channel_layout_default(&in, channels);
    if (swr_alloc_set_opts2(&m.resample, &m.audio->ch_layout, m.audio->sample_fmt, AUDIO_RATE, &in,
                            interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP, rate, 0, nullptr) < 0 ||
        swr_init(m.resample) < 0) {
      av_channel_layout_uninit(&in);
      if (error) *error = "the sound cannot be converted";
      return false;
    }
    av_channel_layout_uninit(&in);
    m.resampleChannels = channels;
    m.resampleRate = rate;
    m.resampleInterleaved = interleaved;
  }
  // An upper bound that includes samples held from earlier calls: 441 frames at 44100 Hz make
  // about 480 at 48 kHz, plus any remainder. The buffer takes two floats per frame for stereo.
  const int capacity = swr_get_out_samples(m.resample, frames);
  std::vector<float> out(static_cast<std::size_t>(std::max(capacity, 0)) * 2 + 16);
  std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(out.data())};
  const int converted = swr_convert(m.resample, outPlanes, capacity, reinterpret_cast<const std::uint8_t**>(
                                                                         const_cast<const float**>(planes)),
                                    frames);
  if (converted < 0) {
    if (error) *error = "the sound cannot be converted";
    return false;
  }
  av_audio_fifo_write(m.fifo, reinterpret_cast<void**>(outPlanes), converted);
  return m.drainAudio(false, error);
}

std::int64_t WebmWriter::audioSamplesWritten() const {
  // Encoded plus queued samples, such as 1920 + 580 = 2500. What the resampler still holds is not
  // counted.
  return impl_->audioPts + (impl_->fifo ? av_audio_fifo_size(impl_->fifo) : 0);
}

// Ends the writer's use: the encoders take no input after a flush, and success or failure frees
// them, so no frame or second finish may follow.
bool WebmWriter::finish(std::string* error) {
  Impl& m = *impl_;
  bool ok = m.encode(m.video, m.videoStream, nullptr, error);
  if (ok && m.audio) {
    if (m.resample) {
      // What the converter still holds.
      std::vector<float> rest(4096 * 2);
      std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(rest.data())};
      const int n = swr_convert(m.resample, outPlanes, 4096, nullptr, 0);
      if (n > 0) av_audio_fifo_write(m.fifo, reinterpret_cast<void**>(outPlanes), n);
    }
    // The queue must be emptied into the encoder before the encoder itself is flushed.
    ok = m.drainAudio(true, error) && m.encode(m.audio, m.audioStream, nullptr, error);
  }
  if (ok) {
    const int ret = av_write_trailer(m.format);
    if (ret < 0) {
      if (error) *error = "finishing the WebM file failed: " + avError(ret);
      ok = false;
    }
  }
  if (ok) {
    // Closing flushes the last buffered bytes: a full disk shows here.
    avio_flush(m.format->pb);
    // Read before closing, which frees the object holding the error.
    const int flushError = m.format->pb->error;
    const int ret = avio_closep(&m.format->pb);
    if (flushError < 0 || ret < 0) {
      if (error) *error = "writing the video failed: " + avError(flushError < 0 ? flushError : ret);
      ok = false;
    }
  }
  if (!ok) {
    m.abandon();
    return false;
  }
  std::error_code ec;
  // Replaces an earlier file of that name only now, when the new one is complete and closed.
  std::filesystem::rename(m.temporary, m.target, ec);
  if (ec) {
    if (error) *error = "cannot replace " + m.target + ": " + ec.message();
    m.abandon();
    return false;
  }
  m.finished = true;
  m.release();
  return true;
}

void WebmWriter::abandon() { impl_->abandon(); }

const char* WebmWriter::videoCodecName() const { return impl_->codecName; }
const std::string& WebmWriter::temporaryPath() const { return impl_->temporary; }

}  // namespace tival
