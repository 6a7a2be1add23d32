// The FFmpeg half of the recording processor: reading, decoding and
// encoding. Built as a module of its own, loaded on the first recording
// processed, so that processes which never process one do not map FFmpeg.
#include "capture/recording_media.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace recording_processor::media {

namespace {

using recording_time::timescale;
// The rational 1/timescale: every rescale through it turns a stream's own time base into the
// program's ticks, and as the video encoder's time base it lets tick positions serve directly as
// picture timestamps.
constexpr AVRational kTicks{1, int(timescale)};
// FFmpeg's one demuxer for QuickTime and MPEG-4 movies.
constexpr char kMovieDemuxer[] = "mov";

// Wraps an FFmpeg error code as a LumbrixError in the "FFmpeg" domain, keeping the numeric code
// and putting `what` before FFmpeg's own text for it, as in "Could not open the recording:
// <FFmpeg's text>".
LumbrixError mediaError(int code, const char *what)
{
    // Zero-filled, so the buffer holds a terminated string whatever av_strerror writes into it.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return {QStringLiteral("FFmpeg"), code, QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(text))};
}

// Stores the error only when the caller gave a place for it, and always returns false, so a bool
// function can end with `return fail(...)`.
bool fail(LumbrixError *error, LumbrixError value)
{
    if (error)
        *error = std::move(value);
    return false;
}

// FFmpeg reads the path as a file, never as a protocol address or an option.
QByteArray fileAddress(const QString &path)
{
    // The path is made absolute and prefixed with the file protocol, so a name holding a colon is
    // not read as a protocol name; QFile::encodeName gives the bytes the local file system
    // expects.
    return "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
}

// Owns a demuxer context; avformat_close_input closes and nulls it, so each early return in
// openInput or its callers releases the input.
struct FormatInput {
    AVFormatContext *context = nullptr;
    ~FormatInput() { avformat_close_input(&context); }
};

// Owns a decoder or encoder context; a context left half set up by a failed open is freed here
// too.
struct CodecContext {
    AVCodecContext *context = nullptr;
    ~CodecContext() { avcodec_free_context(&context); }
};

// Allocated on construction and freed on destruction; between uses, the holder is emptied with
// av_frame_unref instead of being made anew.
struct FramePtr {
    AVFrame *frame = av_frame_alloc();
    ~FramePtr() { av_frame_free(&frame); }
};

// One packet reused for a whole read or write loop; av_packet_unref empties it after each use.
struct PacketPtr {
    AVPacket *packet = av_packet_alloc();
    ~PacketPtr() { av_packet_free(&packet); }
};

// Owns a resampler context; swr_free also accepts a null one.
struct Resampler {
    SwrContext *context = nullptr;
    ~Resampler() { swr_free(&context); }
};

// Owns a colour conversion context made or remade by sws_getCachedContext.
struct Scaler {
    SwsContext *context = nullptr;
    ~Scaler() { sws_freeContext(context); }
};

// Owns a filter graph, allocated with the holder, so Filters can set options on it before any
// filter is added.
struct FilterGraph {
    AVFilterGraph *graph = avfilter_graph_alloc();
    ~FilterGraph() { avfilter_graph_free(&graph); }
};

// Interrupt callback of the demuxer: FFmpeg calls it during blocking reads and stops the read with
// an error on a nonzero result. The opaque pointer is the cancel flag, or null when the caller
// cannot cancel.
int interrupted(void *cancelled)
{
    // Relaxed order is enough: only the flag itself is read, and no other data is handed over with
    // it.
    return cancelled && static_cast<const std::atomic<bool> *>(cancelled)->load(std::memory_order_relaxed);
}

// The same test for the loops that check the flag between packets.
bool isCancelled(const std::atomic<bool> *cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

// AVERROR_EXIT marks a cancelled run, so the caller can tell it apart from a read or encode
// failure.
bool failCancelled(LumbrixError *error)
{
    return fail(error, mediaError(AVERROR_EXIT, "The export was cancelled"));
}

// Opens a regular file (a pipe or a device would block or never end) as a
// QuickTime or MPEG-4 movie, and nothing else: a file that only names itself
// a movie is not probed as a playlist or any other format, and nothing it
// refers to is opened. Reading stops soon after `cancelled` is set.
bool openInput(const QString &path, FormatInput &input, LumbrixError *error,
               const std::atomic<bool> *cancelled = nullptr)
{
    // Encoder statistics and palette notes would fill the log at every export.
    static const bool quiet = [] {
        // Set once per process: a function-local static is initialised exactly once, even with
        // several threads.
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    Q_UNUSED(quiet);
    const QFileInfo info(path);
    // Checked before FFmpeg sees the path, so a missing file gets a POSIX ENOENT naming the file
    // instead of an FFmpeg message.
    if (!info.exists())
        return fail(error, {QStringLiteral("POSIX"), ENOENT, QStringLiteral("The recording \u201c%1\u201d does not exist.").arg(info.fileName())});
    // QFileInfo::isFile is true only for regular files (after resolving links), so directories,
    // pipes and devices are refused here with EINVAL.
    if (!info.isFile())
        return fail(error, {QStringLiteral("POSIX"), EINVAL, QStringLiteral("\u201c%1\u201d is not a movie file.").arg(info.fileName())});
    // Allocated before opening, so the interrupt callback is already in place during the open and
    // the probing reads.
    input.context = avformat_alloc_context();
    if (!input.context)
        return fail(error, mediaError(AVERROR(ENOMEM), "Could not open the recording"));
    // The callback's opaque pointer is untyped and mutable; interrupted only reads through it.
    input.context->interrupt_callback = {interrupted, const_cast<std::atomic<bool> *>(cancelled)};
    AVDictionary *options = nullptr;
    // Only the file protocol and only the movie demuxer are allowed; avformat_open_input uses
    // these entries, and whatever it leaves in the dictionary is freed below.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kMovieDemuxer, 0);
    // Naming the input format skips probing. If the open fails, avformat_open_input frees the
    // context and nulls it, so FormatInput has nothing left to close.
    int result = avformat_open_input(&input.context, fileAddress(path).constData(), av_find_input_format(kMovieDemuxer),
                                     &options);
    av_dict_free(&options);
    if (result < 0)
        return fail(error, mediaError(result, "Could not open the recording"));
    // Reads ahead as needed to fill in codec parameters, such as picture size and sample rate,
    // which the decoders and writers below read from codecpar.
    result = avformat_find_stream_info(input.context, nullptr);
    if (result < 0)
        return fail(error, mediaError(result, "Could not read the recording"));
    return true;
}

// Index of the first stream of the given type that is not cover art (an attached picture), or -1
// when there is none; callers take -1 to mean the file lacks that kind of stream.
int firstStream(const AVFormatContext *context, AVMediaType type)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        if (stream->codecpar->codec_type == type && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return int(i);
    }
    return -1;
}

// Finds a decoder for the stream's codec, copies the stream's parameters into a new context and
// opens it. On failure, a context already made stays in `decoder` and is freed by its holder.
bool openDecoder(const AVStream *stream, CodecContext &decoder, LumbrixError *error)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return fail(error, mediaError(AVERROR_DECODER_NOT_FOUND, "Could not decode the recording"));
    decoder.context = avcodec_alloc_context3(codec);
    if (!decoder.context)
        return fail(error, mediaError(AVERROR(ENOMEM), "Could not decode the recording"));
    int result = avcodec_parameters_to_context(decoder.context, stream->codecpar);
    if (result >= 0) {
        // With the packet time base known, the decoder can work out best_effort_timestamp in the
        // stream's own time base, which frameTime reads.
        decoder.context->pkt_timebase = stream->time_base;
        // As many threads as the machine has, as the ffmpeg program decodes.
        decoder.context->thread_count = 0;
        decoder.context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        result = avcodec_open2(decoder.context, codec, nullptr);
    }
    if (result < 0)
        return fail(error, mediaError(result, "Could not decode the recording"));
    return true;
}

// Rescales `value` from `base` into ticks, rounding to the nearest tick; PASS_MINMAX passes
// INT64_MIN and INT64_MAX through unchanged, so AV_NOPTS_VALUE does not become a huge time.
Ticks toTicks(int64_t value, AVRational base)
{
    return av_rescale_q_rnd(value, base, kTicks, AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

// The length of the file in ticks: as the container states it, else its
// longest stream's, else the end of its last packet.
Ticks mediaDuration(AVFormatContext *context)
{
    // The container's duration is in AV_TIME_BASE units (microseconds); zero or unset moves on to
    // the streams.
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        return toTicks(context->duration, AV_TIME_BASE_Q);
    Ticks longest = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            longest = std::max(longest, toTicks(stream->duration, stream->time_base));
    }
    if (longest > 0)
        return longest;
    // Last resort: reads every packet. It leaves the demuxer at the end of the file; composition,
    // the only caller that keeps using the input, reads only stream headers after this.
    PacketPtr packet;
    while (av_read_frame(context, packet.packet) >= 0) {
        const AVStream *stream = context->streams[packet.packet->stream_index];
        // A packet ends at pts plus its duration, with a negative duration taken as 0; for example
        // pts 900 and duration 30 in a 1/30 base end at 31 s.
        if (packet.packet->pts != AV_NOPTS_VALUE)
            longest = std::max(longest, toTicks(packet.packet->pts + std::max<int64_t>(packet.packet->duration, 0),
                                                stream->time_base));
        av_packet_unref(packet.packet);
    }
    return longest;
}

// Clockwise turn, one of 0, 90, 180 or 270 degrees, under which the stream's display matrix shows
// the picture; 0 when there is no usable matrix.
int rotationOf(const AVStream *stream)
{
    size_t size = 0;
    const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The matrix is 3×3 int32 values, so fewer than 36 bytes cannot hold one.
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    const double angle = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
    if (!std::isfinite(angle))
        return 0;
    // The matrix turns counter-clockwise; the picture is shown turned clockwise by the opposite.
    const int degrees = int(std::lround(-angle / 90.0)) * 90;
    // Normalises the turn into 0..359: `%` keeps the dividend's sign, so an angle of 90 gives −90,
    // then −90 % 360 = −90, +360 = 270, and 270 % 360 = 270.
    return ((degrees % 360) + 360) % 360;
}

// Frames decoded from one stream, packets pushed in and frames handed on; at
// the end of the file, what the decoder still holds.
template <typename OnFrame>
int decodePacket(AVCodecContext *decoder, const AVPacket *packet, AVFrame *frame, OnFrame onFrame)
{
    int result = avcodec_send_packet(decoder, packet);
    if (result < 0 && result != AVERROR_EOF && result != AVERROR(EAGAIN))
        return packet ? 0 : result; // a damaged packet is skipped, as players do
    // The loop ends on EAGAIN (more input needed), AVERROR_EOF (fully drained) or an error, and
    // each of these gives 0.
    while ((result = avcodec_receive_frame(decoder, frame)) >= 0) {
        const bool more = onFrame(frame);
        // The frame is emptied after each callback, so a callback that keeps a frame takes its own
        // reference, as videoFrame and GifFrameSource do.
        av_frame_unref(frame);
        if (!more)
            return 1;
    }
    return 0;
}

int64_t frameTime(const AVFrame *frame)
{
    // The decoder's best guess at the presentation time, which copes with missing or reordered
    // pts; else the raw pts. Either may be AV_NOPTS_VALUE, which every caller checks.
    return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
}

// Owns the muxer and its file. Until run sets `complete`, destruction removes the file, so a
// failed or cancelled export leaves nothing at the path.
struct FormatOutput {
    AVFormatContext *context = nullptr;
    QString path;
    bool complete = false;
    ~FormatOutput()
    {
        if (context) {
            // avformat_free_context does not close the output's I/O context, so it is closed first
            // when it was opened.
            if (context->pb)
                avio_closep(&context->pb);
            avformat_free_context(context);
        }
        // An empty path means openOutput was never reached, so there is no file to remove.
        if (!complete && !path.isEmpty())
            QFile::remove(path);
    }
};

bool openOutput(FormatOutput &output, const char *format, const QString &path, LumbrixError *error)
{
    // Recorded before anything is created, so the destructor removes whatever a later failing step
    // left behind.
    output.path = path;
    // The address is kept: moving the index to the front reopens the file.
    int result = avformat_alloc_output_context2(&output.context, nullptr, format, fileAddress(path).constData());
    if (result < 0 || !output.context)
        return fail(error, failure(QStringLiteral("Could not prepare the recording export")));
    // Creates or truncates the file for writing.
    result = avio_open(&output.context->pb, fileAddress(path).constData(), AVIO_FLAG_WRITE);
    if (result < 0)
        return fail(error, mediaError(result, "Could not write the export"));
    return true;
}

// Sends one frame, or null to flush, then writes every packet the encoder has ready, rescaled from
// the encoder's time base to the stream's. Interleaved writing lets the muxer order audio and
// video packets by time.
bool writeEncoded(AVCodecContext *encoder, const AVFrame *frame, AVFormatContext *output, AVStream *stream,
                  AVPacket *packet, LumbrixError *error)
{
    int result = avcodec_send_frame(encoder, frame);
    // AVERROR_EOF means the encoder was already flushed; the receive loop then ends on EOF too and
    // the call succeeds.
    if (result < 0 && result != AVERROR_EOF)
        return fail(error, mediaError(result, "Could not encode the export"));
    while ((result = avcodec_receive_packet(encoder, packet)) >= 0) {
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        result = av_interleaved_write_frame(output, packet);
        if (result < 0)
            return fail(error, mediaError(result, "Could not write the export"));
    }
    // EAGAIN (the encoder wants more frames) and AVERROR_EOF (it is drained) are the normal ends
    // of the loop; any other code is a failure.
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
        return fail(error, mediaError(result, "Could not encode the export"));
    return true;
}

AVRational frameRateOf(AVFormatContext *context, AVStream *stream)
{
    // The guessed rate sets only the encoder's nominal rate and the length of the last held
    // picture; an unknown or invalid rate, or one above 240, becomes 30 per second.
    AVRational rate = av_guess_frame_rate(context, stream, nullptr);
    if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 240)
        rate = {30, 1};
    return rate;
}

// --- Movie export -----------------------------------------------------------

class MovieWriter {
public:
    // Keeps references to the composition and the opened input, which must outlive the writer; one
    // writer runs one export.
    MovieWriter(const Composition &composition, FormatInput &input, const std::atomic<bool> *cancelled)
        : m_composition(composition), m_input(input), m_cancelled(cancelled)
    {
    }

    // Opens the output, encoders and streams, copies each kept range in order, then pads, flushes
    // and closes; true only once the file is complete.
    bool run(const QString &path, LumbrixError *error);

private:
    bool openVideo(LumbrixError *error);
    bool openAudio(LumbrixError *error);
    bool copyRange(const TimeRange &range, Ticks cursor, LumbrixError *error);
    bool videoFrame(AVFrame *frame, const TimeRange &range, Ticks cursor, bool *done, LumbrixError *error);
    bool emitVideo(const AVFrame *frame, Ticks at, LumbrixError *error);
    bool holdLastPictureUntil(Ticks end, LumbrixError *error);
    bool audioFrame(AVFrame *frame, const TimeRange &range, Ticks cursor, bool *done, LumbrixError *error);
    bool padAudioTo(int64_t samples, LumbrixError *error);
    bool encodeAudio(bool flush, LumbrixError *error);

    const Composition &m_composition;
    FormatInput &m_input;
    const std::atomic<bool> *m_cancelled;
    FormatOutput m_output;
    // Read packets and encoded packets use separate holders, so writing output never touches a
    // packet still being read.
    PacketPtr m_packet;
    PacketPtr m_encoded;

    int m_videoIndex = -1;
    CodecContext m_videoDecoder;
    CodecContext m_videoEncoder;
    AVStream *m_videoStream = nullptr;
    // Converts each decoded picture to YUV 4:2:0 at the same size; the cached context is rebuilt
    // only when the input size or format changes.
    Scaler m_scaler;
    // The encoder's one input picture, reused for every frame; it still holds the last picture
    // converted when holdLastPictureUntil encodes it again.
    FramePtr m_picture;
    FramePtr m_held; // the last frame before the range's start, shown at its start
    // Output time of the last picture sent to the encoder, −1 before any; emitVideo drops any
    // picture not later than it, so timestamps strictly increase.
    Ticks m_lastVideoTicks = -1;

    int m_audioIndex = -1;
    CodecContext m_audioDecoder;
    CodecContext m_audioEncoder;
    AVStream *m_audioStream = nullptr;
    Resampler m_resampler;
    // Converted samples, in the encoder's format, waiting to be cut into encoder-sized frames by
    // encodeAudio.
    AVAudioFifo *m_fifo = nullptr;
    int64_t m_audioQueued = 0;  // samples put into the queue, from the movie's start
    int64_t m_audioEncoded = 0; // samples handed to the encoder

public:
    ~MovieWriter() { av_audio_fifo_free(m_fifo); }
};

// Needs the output open first, because the global header flag depends on the output format. The
// H.264 encoder takes the source size rounded up to even sides.
bool MovieWriter::openVideo(LumbrixError *error)
{
    AVStream *source = m_input.context->streams[m_videoIndex];
    if (!openDecoder(source, m_videoDecoder, error))
        return false;
    // crf and preset below are options of libx264; another H.264 encoder leaves them unused in the
    // dictionary.
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec)
        return fail(error, failure(QStringLiteral("Could not prepare the recording export")));
    m_videoEncoder.context = avcodec_alloc_context3(codec);
    AVCodecContext *encoder = m_videoEncoder.context;
    // 4:2:0 needs even sides: an odd side gets one more pixel.
    const int width = source->codecpar->width + (source->codecpar->width & 1);
    const int height = source->codecpar->height + (source->codecpar->height & 1);
    // A zero or negative size stays so after rounding, and the recording is refused as unreadable.
    if (width <= 0 || height <= 0)
        return fail(error, mediaError(AVERROR_INVALIDDATA, "Could not read the recording"));
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->framerate = frameRateOf(m_input.context, source);
    // The encoder counts in ticks, so the positions emitVideo computes are the pictures' pts with
    // no conversion.
    encoder->time_base = kTicks;
    encoder->sample_aspect_ratio = source->codecpar->sample_aspect_ratio;
    // The movie muxer asks for codec headers in extradata, not in the stream, when it sets this
    // flag.
    if (m_output.context->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *options = nullptr;
    // Screen text stays sharp at this quality; the preset keeps the export
    // about as fast as the recording is long on a laptop.
    av_dict_set(&options, "crf", "18", 0);
    av_dict_set(&options, "preset", "veryfast", 0);
    int result = avcodec_open2(encoder, codec, &options);
    av_dict_free(&options);
    if (result < 0)
        return fail(error, failure(QStringLiteral("Could not prepare the recording export")));
    m_videoStream = avformat_new_stream(m_output.context, nullptr);
    if (!m_videoStream || avcodec_parameters_from_context(m_videoStream->codecpar, encoder) < 0)
        return fail(error, failure(QStringLiteral("Could not prepare the recording export")));
    // Only a request: the muxer may pick another time base at avformat_write_header, which is why
    // writeEncoded rescales every packet.
    m_videoStream->time_base = encoder->time_base;
    m_videoStream->avg_frame_rate = encoder->framerate;
    size_t size = 0;
    // The source's display matrix is copied, so players turn the exported picture as they turned
    // the recording; the pixels themselves are not turned.
    if (const uint8_t *matrix = av_stream_get_side_data(source, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
        if (uint8_t *copy = av_stream_new_side_data(m_videoStream, AV_PKT_DATA_DISPLAYMATRIX, size))
            std::copy(matrix, matrix + size, copy);
    }
    m_picture.frame->format = AV_PIX_FMT_YUV420P;
    m_picture.frame->width = width;
    m_picture.frame->height = height;
    // Align 0 lets FFmpeg choose the alignment; the buffer is allocated once for the whole export.
    if (av_frame_get_buffer(m_picture.frame, 0) < 0)
        return fail(error, mediaError(AVERROR(ENOMEM), "Could not encode the export"));
    // The added column or row is black, not whatever the buffer held.
    for (int plane = 0; plane < 3; ++plane) {
        // In 4:2:0, the chroma planes have half the rows, exactly, since the height is even;
        // linesize × rows also covers each row's padding.
        const int rows = plane == 0 ? height : height / 2;
        std::fill_n(m_picture.frame->data[plane], size_t(m_picture.frame->linesize[plane]) * rows,
                    uint8_t(plane == 0 ? 16 : 128));
    }
    return true;
}

// Prepares the decoder, an AAC encoder at the source's rate and channel count in planar float, the
// output stream, a resampler from the decoded format to the encoder's, and the sample queue.
bool MovieWriter::openAudio(LumbrixError *error)
{
    AVStream *source = m_input.context->streams[m_audioIndex];
    if (!openDecoder(source, m_audioDecoder, error))
        return false;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return fail(error, failure(QStringLiteral("Could not prepare the recording export")));
    m_audioEncoder.context = avcodec_alloc_context3(codec);
    AVCodecContext *encoder = m_audioEncoder.context;
    const AVCodecContext *decoder = m_audioDecoder.context;
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // A decoder that reports no rate gets 48000 Hz.
    encoder->sample_rate = decoder->sample_rate > 0 ? decoder->sample_rate : 48000;
    // The encoder uses the standard layout for the source's channel count, or stereo when the
    // count is unknown.
    if (decoder->ch_layout.nb_channels > 0)
        av_channel_layout_default(&encoder->ch_layout, decoder->ch_layout.nb_channels);
    else
        av_channel_layout_default(&encoder->ch_layout, 2);
    encoder->bit_rate = 192000;
    // One tick per sample, so the pts in encodeAudio are simply the samples handed on before.
    encoder->time_base = {1, encoder->sample_rate};
    if (m_output.context->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder, codec, nullptr) < 0)
        return fail(error, failure(QStringLiteral("Could not prepare the recording export")));
    m_audioStream = avformat_new_stream(m_output.context, nullptr);
    if (!m_audioStream || avcodec_parameters_from_context(m_audioStream->codecpar, encoder) < 0)
        return fail(error, failure(QStringLiteral("Could not prepare the recording export")));
    m_audioStream->time_base = encoder->time_base;
    AVChannelLayout inLayout{};
    // The decoder's layout is used when it names its channels; one with an unspecified order (a
    // bare count) gives way to the default layout for the encoder's count, so the resampler can
    // map channels.
    if (decoder->ch_layout.nb_channels > 0 && decoder->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_copy(&inLayout, &decoder->ch_layout);
    else
        av_channel_layout_default(&inLayout, encoder->ch_layout.nb_channels);
    // Converts the sample format and layout, and the rate when the source's was unknown and 48000
    // Hz was chosen.
    int result = swr_alloc_set_opts2(&m_resampler.context, &encoder->ch_layout, encoder->sample_fmt,
                                     encoder->sample_rate, &inLayout, decoder->sample_fmt, decoder->sample_rate, 0,
                                     nullptr);
    av_channel_layout_uninit(&inLayout);
    if (result < 0 || swr_init(m_resampler.context) < 0)
        return fail(error, failure(QStringLiteral("Could not prepare the recording export")));
    // Starts with room for 4096 samples; av_audio_fifo_write grows it when more are written.
    m_fifo = av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, 4096);
    if (!m_fifo)
        return fail(error, mediaError(AVERROR(ENOMEM), "Could not encode the export"));
    return true;
}

bool MovieWriter::run(const QString &path, LumbrixError *error)
{
    if (!openOutput(m_output, "mov", path, error))
        return false;
    // Streams are looked up only for the kinds the composition says the file holds.
    if (m_composition.hasVideo)
        m_videoIndex = firstStream(m_input.context, AVMEDIA_TYPE_VIDEO);
    if (m_composition.hasAudio)
        m_audioIndex = firstStream(m_input.context, AVMEDIA_TYPE_AUDIO);
    if (m_videoIndex < 0 && m_audioIndex < 0)
        return fail(error, mediaError(AVERROR_STREAM_NOT_FOUND, "The recording holds no picture or sound"));
    if (m_videoIndex >= 0 && !openVideo(error))
        return false;
    if (m_audioIndex >= 0 && !openAudio(error))
        return false;
    // AVDISCARD_ALL makes the demuxer skip every other stream's packets, so av_read_frame returns
    // only those of the two streams used.
    for (unsigned i = 0; i < m_input.context->nb_streams; ++i)
        m_input.context->streams[i]->discard = (int(i) == m_videoIndex || int(i) == m_audioIndex) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    AVDictionary *options = nullptr;
    // faststart moves the index to the front of the file once written, which reopens the file
    // through the address the output context kept.
    av_dict_set(&options, "movflags", "+faststart", 0);
    int result = avformat_write_header(m_output.context, &options);
    av_dict_free(&options);
    if (result < 0)
        return fail(error, mediaError(result, "Could not write the export"));

    // Output time at which the next range begins: ranges of 2 s and 3 s put the second at 2 s and
    // end the movie at 5 s.
    Ticks cursor = 0;
    for (const TimeRange &range : m_composition.ranges) {
        if (!copyRange(range, cursor, error))
            return false;
        cursor += range.duration;
    }
    // A movie whose pictures could not be decoded would be written as a
    // valid file holding nothing.
    if (m_videoIndex >= 0 && m_lastVideoTicks < 0)
        return fail(error, mediaError(AVERROR_INVALIDDATA, "Could not decode the recording"));
    if (m_videoIndex >= 0 && !holdLastPictureUntil(cursor, error))
        return false;
    if (m_audioIndex >= 0) {
        // Sound is padded with silence to the movie's end, then the queue is emptied (a short last
        // frame if needed) and the encoder flushed; for a 5 s movie at 48000 Hz the padding goes
        // to 240000 samples.
        if (!padAudioTo(av_rescale(cursor, m_audioEncoder.context->sample_rate, timescale), error) ||
            !encodeAudio(true, error) ||
            !writeEncoded(m_audioEncoder.context, nullptr, m_output.context, m_audioStream, m_encoded.packet, error))
            return false;
    }
    // The video encoder is flushed last, so its delayed frames reach the file before the trailer.
    if (m_videoIndex >= 0 &&
        !writeEncoded(m_videoEncoder.context, nullptr, m_output.context, m_videoStream, m_encoded.packet, error))
        return false;
    // Writes the index; with faststart, this is also where the file is rewritten with the index in
    // front.
    result = av_write_trailer(m_output.context);
    if (result < 0)
        return fail(error, mediaError(result, "Could not write the export"));
    // Closing is checked, since a failed final write of buffered bytes fails the export; only
    // after it does `complete` keep the file.
    result = avio_closep(&m_output.context->pb);
    if (result < 0)
        return fail(error, mediaError(result, "Could not write the export"));
    m_output.complete = true;
    return true;
}

// Decodes from the keyframe before the range, emits the range's pictures and sound at `cursor`
// onward, and stops each stream at the range's end.
bool MovieWriter::copyRange(const TimeRange &range, Ticks cursor, LumbrixError *error)
{
    // Start from the keyframe before the range: what lies before it is never decoded.
    const int64_t target = av_rescale(range.start, AV_TIME_BASE, timescale);
    // When seeking to before the range fails, reading starts from the file's beginning instead.
    if (av_seek_frame(m_input.context, -1, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(m_input.context, -1, 0, AVSEEK_FLAG_BACKWARD);
    // Drops frames buffered from the last position, and ends any draining left by the previous
    // range's flush, so only frames after the seek reach the callbacks.
    if (m_videoDecoder.context)
        avcodec_flush_buffers(m_videoDecoder.context);
    if (m_audioDecoder.context) {
        avcodec_flush_buffers(m_audioDecoder.context);
        // The sound of each range starts with its picture, so ranges never drift apart.
        if (!padAudioTo(av_rescale(cursor, m_audioEncoder.context->sample_rate, timescale), error))
            return false;
    }
    // A held picture from the previous range never stands for this one.
    av_frame_unref(m_held.frame);

    // An absent stream counts as done from the start; reading stops once both are done.
    bool videoDone = m_videoIndex < 0;
    bool audioDone = m_audioIndex < 0;
    FramePtr frame;
    bool ok = true;
    const auto onVideo = [&](AVFrame *decoded) {
        ok = videoFrame(decoded, range, cursor, &videoDone, error);
        return ok && !videoDone;
    };
    const auto onAudio = [&](AVFrame *decoded) {
        ok = audioFrame(decoded, range, cursor, &audioDone, error);
        return ok && !audioDone;
    };
    AVPacket *packet = m_packet.packet;
    while (ok && !(videoDone && audioDone) && !isCancelled(m_cancelled) && av_read_frame(m_input.context, packet) >= 0) {
        // Packets of a stream already past the range's end are dropped without decoding.
        if (packet->stream_index == m_videoIndex && !videoDone)
            decodePacket(m_videoDecoder.context, packet, frame.frame, onVideo);
        else if (packet->stream_index == m_audioIndex && !audioDone)
            decodePacket(m_audioDecoder.context, packet, frame.frame, onAudio);
        av_packet_unref(packet);
        // Whole AAC frames are encoded as soon as they are queued, so the queue stays small.
        if (ok && !audioDone && !encodeAudio(false, error))
            return false;
    }
    if (!ok)
        return false;
    if (isCancelled(m_cancelled))
        return failCancelled(error);
    // At the end of the file, a null packet makes the decoder hand over the frames it still holds;
    // a stream already done stopped at the range's end and is not drained.
    if (!videoDone)
        decodePacket(m_videoDecoder.context, nullptr, frame.frame, onVideo);
    if (ok && !audioDone)
        decodePacket(m_audioDecoder.context, nullptr, frame.frame, onAudio);
    if (!ok)
        return false;
    // A range that begins after the last frame still shows that frame.
    if (m_videoIndex >= 0 && m_held.frame->buf[0] && !emitVideo(m_held.frame, cursor, error))
        return false;
    av_frame_unref(m_held.frame);
    // The last whole frames of this range's sound are encoded; a remainder smaller than a frame
    // waits for the next range or the final flush.
    return m_audioIndex < 0 || encodeAudio(false, error);
}

// Before the range: the frame is held. At or past its end: done. Inside: the held frame first
// covers the range's start, then this frame goes at its offset. Held 9.9 s, range from 10 s, frame
// 10.05 s: held at cursor, frame at cursor + 0.05 s.
bool MovieWriter::videoFrame(AVFrame *frame, const TimeRange &range, Ticks cursor, bool *done, LumbrixError *error)
{
    const int64_t time = frameTime(frame);
    if (time == AV_NOPTS_VALUE)
        return true;
    const Ticks at = toTicks(time, m_input.context->streams[m_videoIndex]->time_base);
    if (at < range.start) {
        av_frame_unref(m_held.frame);
        av_frame_ref(m_held.frame, frame);
        return true;
    }
    if (at >= range.end()) {
        *done = true;
        return true;
    }
    if (m_held.frame->buf[0]) {
        // A first frame exactly at the range's start replaces the held one, which is dropped
        // without being shown.
        if (at > range.start && !emitVideo(m_held.frame, cursor, error))
            return false;
        av_frame_unref(m_held.frame);
    }
    return emitVideo(frame, cursor + (at - range.start), error);
}

bool MovieWriter::emitVideo(const AVFrame *frame, Ticks at, LumbrixError *error)
{
    // Pictures that would not move time forward are dropped: a picture whose offset rounds to the
    // same tick as the last one, or a held picture at a range's start that the previous range
    // already reached.
    if (at <= m_lastVideoTicks)
        return true;
    // Source and target sizes are equal, so only the pixel format changes; sws_getCachedContext
    // returns the old context when nothing changed.
    m_scaler.context = sws_getCachedContext(m_scaler.context, frame->width, frame->height, AVPixelFormat(frame->format),
                                            frame->width, frame->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                            nullptr, nullptr);
    if (!m_scaler.context || av_frame_make_writable(m_picture.frame) < 0)
        return fail(error, mediaError(AVERROR(ENOMEM), "Could not encode the export"));
    // A picture narrower by the added column still fits and keeps the black edge; a larger one
    // gives a smaller minimum and is dropped. With a 1366-wide picture, 1365-wide frames pass,
    // 1920-wide frames are dropped.
    const int width = std::min(frame->width, m_picture.frame->width);
    const int height = std::min(frame->height, m_picture.frame->height);
    if (width != frame->width || height != frame->height)
        return true; // a picture that changed size midway is left out
    // Only the source's rows and columns are written, so the added edge keeps the black it got in
    // openVideo.
    sws_scale(m_scaler.context, frame->data, frame->linesize, 0, frame->height, m_picture.frame->data,
              m_picture.frame->linesize);
    m_picture.frame->pts = at;
    m_lastVideoTicks = at;
    return writeEncoded(m_videoEncoder.context, m_picture.frame, m_output.context, m_videoStream, m_encoded.packet,
                        error);
}

// The last picture stays on screen to the end of the movie: a range that
// begins after the recording's last frame lasts as long as the range, not
// one frame.
bool MovieWriter::holdLastPictureUntil(Ticks end, LumbrixError *error)
{
    const AVRational rate = m_videoEncoder.context->framerate;
    // One frame's length in ticks: timescale × den / num, for example timescale / 30 at 30 frames
    // a second, and never below 1 tick.
    const Ticks frame = std::max<Ticks>(1, av_rescale(timescale, rate.den, rate.num));
    // The last picture is encoded again one frame before `end`, so it is on screen until the end;
    // at 30 per second and an end of 5 s, it goes at 5 s − 1/30 s.
    const Ticks at = end - frame;
    // When the last picture already goes that late or later, nothing is added.
    if (at <= m_lastVideoTicks)
        return true;
    // m_picture still holds the last converted picture; making it writable copies it only if the
    // encoder still refers to its buffer, so the picture is kept.
    if (av_frame_make_writable(m_picture.frame) < 0)
        return fail(error, mediaError(AVERROR(ENOMEM), "Could not encode the export"));
    m_picture.frame->pts = at;
    m_lastVideoTicks = at;
    return writeEncoded(m_videoEncoder.context, m_picture.frame, m_output.context, m_videoStream, m_encoded.packet,
                        error);
}

bool MovieWriter::audioFrame(AVFrame *frame, const TimeRange &range, Ticks cursor, bool *done, LumbrixError *error)
{
    const int64_t time = frameTime(frame);
    if (time == AV_NOPTS_VALUE || frame->nb_samples <= 0)
        return true;
    const int rate = frame->sample_rate > 0 ? frame->sample_rate : m_audioDecoder.context->sample_rate;
    const AVRational base = m_input.context->streams[m_audioIndex]->time_base;
    // The frame's first sample and the range's bounds, all counted in samples at the frame's rate.
    const int64_t first = av_rescale_q(time, base, {1, rate});
    const int64_t from = av_rescale(range.start, rate, timescale);
    const int64_t to = av_rescale(range.end(), rate, timescale);
    // A frame starting at or after the range's end ends this range's sound.
    if (first >= to) {
        *done = true;
        return true;
    }
    // The part of the frame inside the range: at 48000 Hz with a range of 1–2 s, `from` is 48000
    // and `to` 96000; a frame at sample 47000 with 1024 samples keeps its samples 1000 to 1024.
    const int64_t keepFrom = std::max(first, from) - first;
    const int64_t keepTo = std::min(first + frame->nb_samples, to) - first;
    if (keepTo <= keepFrom)
        return true;
    // Decoded samples are converted whole, then cut: the cut lies on the
    // decoded sample, not on the compressed packet.
    AVCodecContext *encoder = m_audioEncoder.context;
    // An upper bound on the samples swr_convert can return, including those the resampler is still
    // holding.
    const int capacity = swr_get_out_samples(m_resampler.context, frame->nb_samples);
    if (capacity <= 0)
        return true;
    uint8_t **planes = nullptr;
    if (av_samples_alloc_array_and_samples(&planes, nullptr, encoder->ch_layout.nb_channels, capacity,
                                           encoder->sample_fmt, 0) < 0)
        return fail(error, mediaError(AVERROR(ENOMEM), "Could not encode the export"));
    const int converted = swr_convert(m_resampler.context, planes, capacity,
                                      const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    bool ok = true;
    if (converted > 0) {
        // The cut is clamped to what came out, since conversion can return fewer samples than the
        // frame held.
        int begin = int(std::min<int64_t>(keepFrom, converted));
        const int end = int(std::min<int64_t>(keepTo, converted));
        // Each frame goes where its time puts it in the movie: sound that
        // starts late, or resumes after a gap, is preceded by silence, and a
        // frame that overlaps what is queued loses its overlap. Within a
        // couple of milliseconds, frames simply follow one another.
        const int64_t place = av_rescale(cursor, rate, timescale) + (first + begin - from);
        // Tolerance of 1/500 s, at least one sample: 96 samples at 48000 Hz.
        const int64_t slack = std::max(1, rate / 500);
        if (place > m_audioQueued + slack)
            ok = padAudioTo(place, error);
        else if (place < m_audioQueued - slack)
            begin = int(std::min<int64_t>(end, begin + (m_audioQueued - place)));
        if (ok && end > begin) {
            // One pointer per plane (the encoder's format is planar), each `begin` samples into
            // its channel.
            std::vector<void *> offsets(size_t(encoder->ch_layout.nb_channels));
            const int bytes = av_get_bytes_per_sample(encoder->sample_fmt);
            for (size_t c = 0; c < offsets.size(); ++c)
                offsets[c] = planes[c] + size_t(begin) * bytes;
            if (av_audio_fifo_write(m_fifo, offsets.data(), end - begin) < end - begin)
                ok = fail(error, mediaError(AVERROR(ENOMEM), "Could not encode the export"));
            m_audioQueued += end - begin;
        }
    }
    // The sample array and the pointer array are allocated apart, so both are freed.
    av_freep(&planes[0]);
    av_freep(&planes);
    return ok;
}

bool MovieWriter::padAudioTo(int64_t samples, LumbrixError *error)
{
    AVCodecContext *encoder = m_audioEncoder.context;
    // Silence goes into the queue in chunks of at most 4096 until it holds `samples`; with 0
    // queued and 10000 wanted: 4096, 4096, then 1808. Nothing happens when the queue is already
    // there.
    while (m_audioQueued < samples) {
        const int count = int(std::min<int64_t>(samples - m_audioQueued, 4096));
        uint8_t **planes = nullptr;
        if (av_samples_alloc_array_and_samples(&planes, nullptr, encoder->ch_layout.nb_channels, count,
                                               encoder->sample_fmt, 0) < 0)
            return fail(error, mediaError(AVERROR(ENOMEM), "Could not encode the export"));
        av_samples_set_silence(planes, 0, count, encoder->ch_layout.nb_channels, encoder->sample_fmt);
        av_audio_fifo_write(m_fifo, reinterpret_cast<void **>(planes), count);
        av_freep(&planes[0]);
        av_freep(&planes);
        m_audioQueued += count;
    }
    return true;
}

bool MovieWriter::encodeAudio(bool flush, LumbrixError *error)
{
    AVCodecContext *encoder = m_audioEncoder.context;
    // AAC reports its frame size when opened; 1024 applies only when an encoder reports none.
    const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    FramePtr frame;
    // Only whole frames go out, except when flushing, where the rest leaves as one shorter last
    // frame.
    while (av_audio_fifo_size(m_fifo) >= frameSize || (flush && av_audio_fifo_size(m_fifo) > 0)) {
        const int count = std::min(av_audio_fifo_size(m_fifo), frameSize);
        // A new buffer is taken for each frame, since the encoder may still hold a reference to
        // the last one.
        av_frame_unref(frame.frame);
        frame.frame->nb_samples = count;
        frame.frame->format = encoder->sample_fmt;
        frame.frame->sample_rate = encoder->sample_rate;
        av_channel_layout_copy(&frame.frame->ch_layout, &encoder->ch_layout);
        if (av_frame_get_buffer(frame.frame, 0) < 0)
            return fail(error, mediaError(AVERROR(ENOMEM), "Could not encode the export"));
        av_audio_fifo_read(m_fifo, reinterpret_cast<void **>(frame.frame->data), count);
        frame.frame->pts = m_audioEncoded;
        m_audioEncoded += count;
        if (!writeEncoded(encoder, frame.frame, m_output.context, m_audioStream, m_encoded.packet, error))
            return false;
    }
    return true;
}

// --- GIF --------------------------------------------------------------------

// Chooses the frames of a GIF from a composition: each frame time falls in one
// kept range, and the frame shown then is the last one that starts at or
// before it. Decodes from the keyframe before each range, one frame at a time.
class GifFrameSource {
public:
    // `frames` gives the output time of each GIF frame and their count; it, the composition and
    // the input must outlive the source.
    GifFrameSource(const Composition &composition, FormatInput &input, const recording_time::GifFrames &frames,
                   const std::atomic<bool> *cancelled)
        : m_composition(composition), m_input(input), m_frames(frames), m_cancelled(cancelled)
    {
    }

    bool open(LumbrixError *error)
    {
        // Takes the first picture stream and makes the demuxer skip every other stream.
        m_videoIndex = firstStream(m_input.context, AVMEDIA_TYPE_VIDEO);
        if (m_videoIndex < 0)
            return fail(error, mediaError(AVERROR_STREAM_NOT_FOUND, "The recording holds no picture"));
        for (unsigned i = 0; i < m_input.context->nb_streams; ++i)
            m_input.context->streams[i]->discard = int(i) == m_videoIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        return openDecoder(m_input.context->streams[m_videoIndex], m_decoder, error);
    }

    const AVCodecContext *decoder() const { return m_decoder.context; }

    // Hands each chosen frame from the `from`th on, in order, to `use`; false
    // when `use` fails or the work is cancelled.
    template <typename Use>
    bool each(Use use, int from = 0)
    {
        const AVStream *source = m_input.context->streams[m_videoIndex];
        FramePtr frame;
        FramePtr shown;
        PacketPtr packet;
        // `next` is the index of the next GIF frame to hand on; `cursor` is the output time at
        // which the current range begins.
        int next = from;
        Ticks cursor = 0;
        bool ok = true;
        const int count = m_frames.count;
        for (int r = 0; r < m_composition.ranges.size() && ok && next < count; ++r) {
            const TimeRange &range = m_composition.ranges[r];
            // The last range takes every remaining frame, even one past its length, so rounding at
            // the end loses none.
            const bool last = r == m_composition.ranges.size() - 1;
            const auto inRange = [&](int i) {
                return i < count && (last || m_frames.times[i] < cursor + range.duration);
            };
            if (!inRange(next)) {
                cursor += range.duration;
                continue;
            }
            // Maps an output time to a time in the recording, capped at the range's end: range
            // start 12 s, length 3 s, cursor 5 s, frame at 6.5 s gives 13.5 s.
            const auto sourceTime = [&](int i) {
                return range.start + std::min(m_frames.times[i] - cursor, range.duration);
            };
            // From the keyframe before the first frame wanted, which is the
            // range's start unless the frames before were had elsewhere.
            av_seek_frame(m_input.context, -1, av_rescale(sourceTime(next), AV_TIME_BASE, timescale),
                          AVSEEK_FLAG_BACKWARD);
            avcodec_flush_buffers(m_decoder.context);
            // A frame shown in an earlier range does not carry over into this one.
            av_frame_unref(shown.frame);
            const auto onFrame = [&](AVFrame *decoded) {
                const int64_t time = frameTime(decoded);
                // A frame without a timestamp is placed at the range's start.
                const Ticks at = time == AV_NOPTS_VALUE ? range.start : toTicks(time, source->time_base);
                // Every wanted time before this decoded frame takes the frame shown before it:
                // shown at 13.40 s, decoded at 13.48 s, wanted 13.45 s gives the 13.40 s frame.
                while (inRange(next) && at > sourceTime(next)) {
                    // The first frame decoded stands for times before it.
                    if (!use(shown.frame->buf[0] ? shown.frame : decoded))
                        return ok = false;
                    ++next;
                }
                av_frame_unref(shown.frame);
                av_frame_ref(shown.frame, decoded);
                // Decoding goes on while wanted frames remain in this range.
                return inRange(next);
            };
            bool more = true;
            while (ok && more && !isCancelled(m_cancelled) && av_read_frame(m_input.context, packet.packet) >= 0) {
                if (packet.packet->stream_index == m_videoIndex)
                    more = decodePacket(m_decoder.context, packet.packet, frame.frame, onFrame) == 0 && inRange(next);
                av_packet_unref(packet.packet);
            }
            if (isCancelled(m_cancelled))
                return false;
            // Draining runs only when the file ran out, not when the range was filled or `use`
            // failed.
            if (ok && more)
                decodePacket(m_decoder.context, nullptr, frame.frame, onFrame);
            // Wanted times after the last decoded frame, such as those past the file's end, all
            // take that frame.
            while (ok && inRange(next) && shown.frame->buf[0]) {
                ok = use(shown.frame);
                ++next;
            }
            cursor += range.duration;
        }
        // Nothing handed on is a failure, as when `from` is already past the last frame.
        return ok && next > from;
    }

private:
    const Composition &m_composition;
    FormatInput &m_input;
    const recording_time::GifFrames &m_frames;
    const std::atomic<bool> *m_cancelled;
    int m_videoIndex = -1;
    CodecContext m_decoder;
};

// A filter graph fed with frames at one or two sources and drained at one sink.
struct Filters {
    // Sets how the graph's automatically inserted scalers convert colour.
    Filters()
    {
        // The colour conversion of the ffmpeg program.
        if (graph.graph)
            graph.graph->scale_sws_opts = av_strdup("flags=bicubic");
    }
    FilterGraph graph;
    // Source of the frames, source of the palette (null in the palette pass), and the sink the
    // graph is drained at.
    AVFilterContext *frames = nullptr;
    AVFilterContext *palette = nullptr;
    AVFilterContext *sink = nullptr;
};

// A buffer source for frames of the given size and pixel format; time base 1/100 matches the GIF's
// centiseconds, and pixels are taken as square.
bool addSource(Filters &filters, AVFilterContext **source, const char *name, int width, int height, int format)
{
    // Only numbers go into the description.
    const QByteArray arguments = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=1/100:pixel_aspect=1/1")
                                     .arg(width)
                                     .arg(height)
                                     .arg(format)
                                     .toLatin1();
    return avfilter_graph_create_filter(source, avfilter_get_by_name("buffer"), name, arguments.constData(), nullptr,
                                        filters.graph.graph) >= 0;
}

// Links `description` between the named sources and the sink.
bool linkFilters(Filters &filters, const QByteArray &description, AVPixelFormat sinkFormat)
{
    // The sink accepts only `sinkFormat`: RGB32 for the palette pass, PAL8 for the paletted
    // frames.
    if (avfilter_graph_create_filter(&filters.sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                     filters.graph.graph) < 0)
        return false;
    const enum AVPixelFormat formats[] = {sinkFormat, AV_PIX_FMT_NONE};
    if (av_opt_set_int_list(filters.sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN) < 0)
        return false;
    AVFilterInOut *outputs = nullptr;
    // The list is built by prepending, so the frames source ends up at its head; a description
    // without labels takes it as its input, and "in" and "pal" match the description's labels.
    for (AVFilterContext *source : {filters.palette, filters.frames}) {
        if (!source)
            continue;
        AVFilterInOut *output = avfilter_inout_alloc();
        output->name = av_strdup(source == filters.frames ? "in" : "pal");
        output->filter_ctx = source;
        output->next = outputs;
        outputs = output;
    }
    // "out" is the sink; the description's last unlabeled output is joined to it.
    AVFilterInOut *inputs = avfilter_inout_alloc();
    inputs->name = av_strdup("out");
    inputs->filter_ctx = filters.sink;
    const int result = avfilter_graph_parse_ptr(filters.graph.graph, description.constData(), &inputs, &outputs, nullptr);
    // Parsing consumes the entries it linked; what is left in either list is freed here.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    // Configuring the graph negotiates formats and sizes between all the linked filters.
    return result >= 0 && avfilter_graph_config(filters.graph.graph, nullptr) >= 0;
}

bool feed(AVFilterContext *source, const AVFrame *frame, int64_t pts)
{
    // A new reference, so the caller's frame keeps its own pts while the graph takes this one.
    FramePtr copy;
    if (av_frame_ref(copy.frame, frame) < 0)
        return false;
    copy.frame->pts = pts;
    // Pushed through the graph at once: a frame only queued waits for the
    // next read at the sink, and the palette pass reads only at the end, so
    // every decoded frame of the GIF would be held until then.
    return av_buffersrc_add_frame_flags(source, copy.frame, AV_BUFFERSRC_FLAG_PUSH) >= 0;
}

// Filters that turn the picture clockwise by `rotation`: transpose=1 turns it clockwise,
// transpose=2 counter-clockwise, hflip,vflip by a half turn. The trailing comma chains into the
// next filter; any other value turns nothing.
QByteArray orientation(int rotation)
{
    switch (rotation) {
    case 90: return "transpose=1,";
    case 180: return "hflip,vflip,";
    case 270: return "transpose=2,";
    default: return {};
    }
}

// One palette for the whole GIF, made from every frame's colours in a first
// pass, as the ffmpeg program's palette filters do. The frames of the first
// pass are kept for the second as far as a fixed budget allows (about half
// of them for a GIF of 720p frames); the rest are decoded again, so memory does not
// grow with the recording's length or size.
// With one palette, the encoder leaves unchanged pixels transparent and only
// the changed rectangle of each frame is quantised again. No dithering: screen
// content is mostly flat colour, where error diffusion only adds noise that
// compresses worse (about an eighth larger) and scores no closer to the
// source.
class GifWriter {
public:
    // The composition and the opened input must outlive the writer; one writer runs one GIF.
    GifWriter(const Composition &composition, FormatInput &input, const std::atomic<bool> *cancelled)
        : m_composition(composition), m_input(input), m_cancelled(cancelled)
    {
    }
    bool run(const QString &path, int fps, LumbrixError *error);

private:
    bool makePalette(GifFrameSource &frames, FramePtr &palette, LumbrixError *error);
    bool keep(const AVFrame *frame);
    bool drain(LumbrixError *error);

    const Composition &m_composition;
    FormatInput &m_input;
    const std::atomic<bool> *m_cancelled;
    // The first pass's frames, in order, while they fit the budget.
    std::vector<std::unique_ptr<FramePtr>> m_kept;
    std::size_t m_keptBytes = 0;
    bool m_keeping = true;
    int m_chosen = 0; // frames the first pass handed on
    FormatOutput m_output;
    CodecContext m_encoder;
    AVStream *m_stream = nullptr;
    Filters m_filters;
    PacketPtr m_packet;
    // Per-frame display times in centiseconds; m_written counts the frames encoded, and
    // m_centiseconds is the running pts, their sum so far.
    QList<int> m_delays;
    int m_written = 0;
    int64_t m_centiseconds = 0;
};

// First pass: each chosen frame is turned, fed to palettegen and offered to keep; stats_mode=full
// counts colours over all frames at once.
bool GifWriter::makePalette(GifFrameSource &frames, FramePtr &palette, LumbrixError *error)
{
    const AVCodecContext *decoder = frames.decoder();
    Filters filters;
    if (!addSource(filters, &filters.frames, "in", decoder->width, decoder->height, decoder->pix_fmt) ||
        !linkFilters(filters, orientation(m_composition.rotation) + "palettegen=stats_mode=full", AV_PIX_FMT_RGB32))
        return fail(error, failure(QStringLiteral("Could not create the GIF")));
    int pts = 0;
    // Frames are numbered 0, 1, 2… in the graph's 1/100 time base.
    if (!frames.each([&](const AVFrame *frame) { return feed(filters.frames, frame, pts++) && keep(frame); }))
        return isCancelled(m_cancelled) ? failCancelled(error) : fail(error, failure(QStringLiteral("Could not create the GIF")));
    // palettegen gives its palette only once the frames source is closed with a null frame.
    if (av_buffersrc_add_frame_flags(filters.frames, nullptr, 0) < 0 ||
        av_buffersink_get_frame(filters.sink, palette.frame) < 0)
        return fail(error, failure(QStringLiteral("Could not create the GIF")));
    return true;
}

// Always true: a full budget or a failed reference only stops keeping, never fails the palette
// pass.
bool GifWriter::keep(const AVFrame *frame)
{
    ++m_chosen;
    // About half of a 720p GIF's 180 frames (1.3 MiB each in 4:2:0): the
    // decoder's own threads hold frames too, and memory stays far below
    // what the ffmpeg program takes for the same GIF.
    constexpr std::size_t budget = std::size_t(128) << 20;
    // Once one frame did not fit, no later one is kept, so the kept frames stay an unbroken start
    // of the list.
    if (!m_keeping)
        return true;
    // A still picture stands for several frames in a row and is counted once.
    const bool repeated = !m_kept.empty() && m_kept.back()->frame->buf[0] &&
                          m_kept.back()->frame->buf[0]->buffer == frame->buf[0]->buffer;
    std::size_t bytes = 0;
    if (!repeated) {
        // Size of every buffer the frame refers to (its planes).
        for (int i = 0; i < AV_NUM_DATA_POINTERS && frame->buf[i]; ++i)
            bytes += frame->buf[i]->size;
    }
    if (m_keptBytes + bytes > budget) {
        m_keeping = false;
        return true;
    }
    auto copy = std::make_unique<FramePtr>();
    // A frame that cannot be referenced ends keeping, and it and every later frame are decoded
    // again in the second pass.
    if (!copy->frame || av_frame_ref(copy->frame, frame) < 0) {
        m_keeping = false;
        return true;
    }
    m_keptBytes += bytes;
    m_kept.push_back(std::move(copy));
    return true;
}

// Takes every paletted frame the graph has ready and encodes it at the running centisecond time:
// delays 7, 7, 6 give pts 0, 7, 14. Frames beyond the list of delays are dropped.
bool GifWriter::drain(LumbrixError *error)
{
    FramePtr paletted;
    int result = 0;
    while ((result = av_buffersink_get_frame(m_filters.sink, paletted.frame)) >= 0) {
        if (m_written < m_delays.size()) {
            paletted.frame->pts = m_centiseconds;
            m_centiseconds += m_delays[m_written];
            ++m_written;
            if (!writeEncoded(m_encoder.context, paletted.frame, m_output.context, m_stream, m_packet.packet, error)) {
                av_frame_unref(paletted.frame);
                return false;
            }
        }
        av_frame_unref(paletted.frame);
    }
    // EAGAIN (the graph needs more input) and AVERROR_EOF (it is drained) end the loop normally.
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
        return fail(error, mediaError(result, "Could not create the GIF"));
    return true;
}

bool GifWriter::run(const QString &path, int fps, LumbrixError *error)
{
    // The GIF's frame times and delays for the composition's length at `fps` frames a second.
    const auto frames = recording_time::gifFrames(m_composition.duration(), fps);
    m_delays = frames.delays;
    GifFrameSource source(m_composition, m_input, frames, m_cancelled);
    FramePtr palette;
    // The palette must exist first, since the second graph's palette source takes its size and
    // format from it.
    if (!source.open(error) || !makePalette(source, palette, error))
        return false;

    const AVCodecContext *decoder = source.decoder();
    // Second pass: frames are turned, then mapped onto the palette; diff_mode=rectangle quantises
    // again only the changed rectangle, and dither=none leaves flat colours as they are.
    if (!addSource(m_filters, &m_filters.frames, "in", decoder->width, decoder->height, decoder->pix_fmt) ||
        !addSource(m_filters, &m_filters.palette, "pal", palette.frame->width, palette.frame->height,
                   palette.frame->format) ||
        !linkFilters(m_filters, "[in]" + orientation(m_composition.rotation) +
                                    "null[pic];[pic][pal]paletteuse=diff_mode=rectangle:dither=none",
                     AV_PIX_FMT_PAL8))
        return fail(error, failure(QStringLiteral("Could not create the GIF")));
    // The palette is fed once and its source closed; paletteuse applies that one palette to every
    // frame.
    if (!feed(m_filters.palette, palette.frame, 0) || av_buffersrc_add_frame_flags(m_filters.palette, nullptr, 0) < 0)
        return fail(error, failure(QStringLiteral("Could not create the GIF")));

    // From here on, FormatOutput removes the file if any later step fails.
    if (!openOutput(m_output, "gif", path, error))
        return fail(error, failure(QStringLiteral("Could not create the GIF")));
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (!codec)
        return fail(error, failure(QStringLiteral("Could not create the GIF")));
    m_encoder.context = avcodec_alloc_context3(codec);
    // The size comes from the sink, so a quarter turn swaps width and height in the encoder.
    m_encoder.context->width = av_buffersink_get_w(m_filters.sink);
    m_encoder.context->height = av_buffersink_get_h(m_filters.sink);
    m_encoder.context->pix_fmt = AV_PIX_FMT_PAL8;
    // GIF delays are in hundredths of a second, so the encoder and stream count in them.
    m_encoder.context->time_base = {1, 100};
    if (avcodec_open2(m_encoder.context, codec, nullptr) < 0)
        return fail(error, failure(QStringLiteral("Could not create the GIF")));
    m_stream = avformat_new_stream(m_output.context, nullptr);
    if (!m_stream || avcodec_parameters_from_context(m_stream->codecpar, m_encoder.context) < 0)
        return fail(error, failure(QStringLiteral("Could not create the GIF")));
    m_stream->time_base = {1, 100};
    AVDictionary *options = nullptr;
    // Loop 0 repeats forever; final_delay is the last frame's delay, or 10 centiseconds when there
    // are no delays.
    av_dict_set(&options, "loop", "0", 0);
    av_dict_set_int(&options, "final_delay", frames.delays.isEmpty() ? 10 : frames.delays.last(), 0);
    int result = avformat_write_header(m_output.context, &options);
    av_dict_free(&options);
    if (result < 0)
        return fail(error, failure(QStringLiteral("Could not create the GIF")));

    int pts = 0;
    // Each frame is fed and the graph drained at once, so paletted frames are written as they come
    // instead of piling up.
    const auto use = [&](const AVFrame *frame) {
        if (!feed(m_filters.frames, frame, pts++))
            return fail(error, failure(QStringLiteral("Could not create the GIF")));
        return drain(error);
    };
    // Kept frames are replayed first, each released right after use, so memory falls as the second
    // pass goes on.
    const int kept = int(m_kept.size());
    for (auto &frame : m_kept) {
        const bool used = use(frame->frame);
        frame.reset();
        if (!used)
            return false;
    }
    m_kept.clear();
    // The frames not kept are decoded again from index `kept`: 180 chosen and 90 kept decode
    // frames 90 to 179.
    if (kept < m_chosen && !source.each(use, kept)) {
        if (isCancelled(m_cancelled))
            return failCancelled(error);
        // A message already set by drain or writeEncoded is kept; otherwise the generic one is
        // given.
        return error && !error->message.isEmpty() ? false : fail(error, failure(QStringLiteral("Could not create the GIF")));
    }
    // Closing the frames source flushes paletteuse; drain writes the last frames, then the encoder
    // is flushed.
    result = av_buffersrc_add_frame_flags(m_filters.frames, nullptr, 0);
    if (result < 0 || !drain(error))
        return false;
    if (!writeEncoded(m_encoder.context, nullptr, m_output.context, m_stream, m_packet.packet, error))
        return false;
    if (av_write_trailer(m_output.context) < 0 || avio_closep(&m_output.context->pb) < 0)
        return fail(error, failure(QStringLiteral("Could not finish the GIF")));
    m_output.complete = true;
    return true;
}

} // namespace

// Length of the recording in seconds, never below recording_time::minimumDuration; nullopt when it
// cannot be opened.
std::optional<double> duration(const QString &path, LumbrixError *error)
{
    FormatInput input;
    if (!openInput(path, input, error))
        return std::nullopt;
    const Ticks length = mediaDuration(input.context);
    return recording_time::seconds(std::max(length, recording_time::minimumDuration));
}

// Decodes the first sound stream, converts each frame to 16-bit samples and notes its time span
// when recording_time::anyLoud finds it loud; the spans go through recording_time::mergeAndWiden.
std::optional<QList<TimeRange>> audibleRanges(const QString &path, LumbrixError *error,
                                              const std::atomic<bool> *cancelled)
{
    FormatInput input;
    if (!openInput(path, input, error, cancelled))
        return std::nullopt;
    const int index = firstStream(input.context, AVMEDIA_TYPE_AUDIO);
    // A recording without sound has no audible ranges; that is not an error.
    if (index < 0)
        return QList<TimeRange>{};
    for (unsigned i = 0; i < input.context->nb_streams; ++i)
        input.context->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    AVStream *stream = input.context->streams[index];
    CodecContext decoder;
    // Passing no error pointer keeps a decoder failure from reaching the caller.
    if (!openDecoder(stream, decoder, nullptr))
        return QList<TimeRange>{}; // sound that cannot be read counts as silence

    Resampler resampler;
    std::vector<std::int16_t> samples;
    QList<TimeRange> loud;
    Ticks position = 0;
    const auto onFrame = [&](AVFrame *frame) {
        const int rate = frame->sample_rate > 0 ? frame->sample_rate : decoder.context->sample_rate;
        const int channels = frame->ch_layout.nb_channels;
        if (frame->nb_samples <= 0 || channels <= 0 || rate <= 0)
            return true;
        // Interleaved signed 16-bit at the frame's own rate and layout.
        if (!resampler.context) {
            // The resampler is made from the first usable frame's layout, format and rate; only
            // the format changes, to packed signed 16-bit.
            if (swr_alloc_set_opts2(&resampler.context, &frame->ch_layout, AV_SAMPLE_FMT_S16, rate, &frame->ch_layout,
                                    AVSampleFormat(frame->format), rate, 0, nullptr) < 0 ||
                swr_init(resampler.context) < 0) {
                swr_free(&resampler.context);
                // A resampler that cannot be made stops decoding: decodePacket returns 1 and the
                // read loop breaks.
                return false;
            }
        }
        // One interleaved buffer, so the packed output needs a single plane pointer.
        samples.resize(size_t(frame->nb_samples) * size_t(channels));
        uint8_t *out[] = {reinterpret_cast<uint8_t *>(samples.data())};
        const int converted = swr_convert(resampler.context, out, frame->nb_samples,
                                          const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
        const int64_t time = frameTime(frame);
        // A frame without a timestamp starts where the one before ended.
        const Ticks start = time != AV_NOPTS_VALUE ? toTicks(time, stream->time_base) : position;
        // Frame length in ticks: 1024 samples at 48000 Hz last 1024/48000 s; a length that rounds
        // to 0 takes recording_time::fallbackBufferDuration.
        Ticks length = av_rescale(frame->nb_samples, timescale, rate);
        if (length <= 0)
            length = recording_time::fallbackBufferDuration;
        position = start + length;
        if (converted > 0 && recording_time::anyLoud(samples.data(), size_t(converted) * size_t(channels)))
            loud.append({start, length});
        return true;
    };
    FramePtr frame;
    PacketPtr packet;
    while (!isCancelled(cancelled) && av_read_frame(input.context, packet.packet) >= 0) {
        if (packet.packet->stream_index == index && decodePacket(decoder.context, packet.packet, frame.frame, onFrame))
            break;
        av_packet_unref(packet.packet);
    }
    // The packet is emptied here too, since breaking out of the loop skipped its unref.
    av_packet_unref(packet.packet);
    if (isCancelled(cancelled)) {
        failCancelled(error);
        return std::nullopt;
    }
    // The decoder hands over the frames it still holds once the file has been read.
    decodePacket(decoder.context, nullptr, frame.frame, onFrame);
    return recording_time::mergeAndWiden(loud);
}

// Builds an export plan: the file's length and trim, which kinds of stream it holds, the picture's
// turn and, when silence is to be removed, its audible ranges, all passed to
// recording_time::keptRanges.
std::optional<Composition> composition(const QString &path, double start, double end, bool removeSilence,
                                       LumbrixError *error, const std::atomic<bool> *cancelled)
{
    FormatInput input;
    if (!openInput(path, input, error))
        return std::nullopt;
    const Ticks length = std::max(mediaDuration(input.context), recording_time::minimumDuration);
    const TimeRange trim = recording_time::trimRange(start, end, length);
    Composition result;
    result.source = path;
    const int video = firstStream(input.context, AVMEDIA_TYPE_VIDEO);
    result.hasVideo = video >= 0;
    result.hasAudio = firstStream(input.context, AVMEDIA_TYPE_AUDIO) >= 0;
    if (result.hasVideo)
        result.rotation = rotationOf(input.context->streams[video]);
    QList<TimeRange> audible;
    // Silence is looked for only when asked and when there is sound; audibleRanges opens the file
    // again for its own reading.
    if (removeSilence && result.hasAudio) {
        auto ranges = audibleRanges(path, error, cancelled);
        if (!ranges)
            return std::nullopt;
        audible = *ranges;
    }
    result.ranges = recording_time::keptRanges(trim, audible, removeSilence);
    return result;
}

// Opens the composition's source with the cancel flag and writes the movie to `path`; on failure
// the file is removed.
bool writeMovie(const Composition &composition, const QString &path, LumbrixError *error,
                const std::atomic<bool> *cancelled)
{
    FormatInput input;
    if (!openInput(composition.source, input, error, cancelled))
        return false;
    MovieWriter writer(composition, input, cancelled);
    return writer.run(path, error);
}

// Opens the composition's source with the cancel flag and writes the GIF at `fps` frames a second
// to `path`.
bool writeGif(const Composition &composition, const QString &path, int fps, LumbrixError *error,
              const std::atomic<bool> *cancelled)
{
    FormatInput input;
    if (!openInput(composition.source, input, error, cancelled))
        return false;
    GifWriter writer(composition, input, cancelled);
    return writer.run(path, fps, error);
}

} // namespace recording_processor::media

// Exported with C linkage under an unmangled name, so the module's loader can look it up; the
// static table lives as long as the module, so the pointer stays valid.
extern "C" Q_DECL_EXPORT const recording_processor::media::Api *lumbrix_recording_media()
{
    namespace media = recording_processor::media;
    static const media::Api api{media::apiVersion,  media::duration,   media::audibleRanges,
                                media::composition, media::writeMovie, media::writeGif};
    return &api;
}
