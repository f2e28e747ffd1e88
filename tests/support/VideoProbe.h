/*
 * Opens a media file and reports the codec names of its streams and the number of video packets,
 * counted by reading the file to its end.
 */
#pragma once
// What a written video holds, read back with libavformat.
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace tival::test {

struct VideoStreams {
  std::string videoCodec, audioCodec;  // "" when the stream is missing
  int videoPackets = 0;                // one per frame
};

inline VideoStreams probeVideo(const std::string& path) {
  VideoStreams facts;
  AVFormatContext* format = nullptr;
  // A file that cannot be opened gives the default facts; the failed open leaves no context to
  // close.
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return facts;
  avformat_find_stream_info(format, nullptr);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* p = format->streams[i]->codecpar;
    (p->codec_type == AVMEDIA_TYPE_VIDEO ? facts.videoCodec : facts.audioCodec) = avcodec_get_name(p->codec_id);
  }
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(format, packet) >= 0) {
    if (format->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) ++facts.videoPackets;
    // The packet is reused, so its data is released before the next read.
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return facts;
}

}  // namespace tival::test
