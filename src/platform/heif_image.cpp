/*
 * Reads and writes HEIF images through libheif. openPrimary builds a context, with an optional
 * side limit, and hands back its primary image handle; storedSize and decode both start from it.
 * unique_ptr deleters own the context, handle, image, encoder and options, so every early return
 * frees them. decode checks sizes before decoding, then copies the decoded interleaved plane row
 * by row into a QImage; encode copies the other way into a fresh libheif image and gathers the
 * written file through writeToByteArray.
 */
#include "platform/heif_image.h"

#include <QFile>

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

void initialiseOnce()
{
    // call_once runs heif_init a single time, even when several threads open images at once.
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

struct ContextDeleter {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct EncoderDeleter {
    void operator()(heif_encoder *encoder) const { heif_encoder_release(encoder); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};

using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;
using Image = std::unique_ptr<heif_image, ImageDeleter>;

struct Opened {
    Context context;
    Handle handle;
};

// On any failure this returns a default Opened whose handle is null, which is what callers test. A
// maxSide of 0 or less sets no limit in libheif, as storedSize relies on.
Opened openPrimary(const QString &path, int maxSide)
{
    initialiseOnce();
    Opened opened;
    opened.context.reset(heif_context_alloc());
    if (!opened.context)
        return {};
    if (maxSide > 0)
        heif_context_set_maximum_image_size_limit(opened.context.get(), maxSide);
    const QByteArray file = QFile::encodeName(path);
    if (heif_context_read_from_file(opened.context.get(), file.constData(), nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle *handle = nullptr;
    if (heif_context_get_primary_image_handle(opened.context.get(), &handle).code != heif_error_Ok)
        return {};
    opened.handle.reset(handle);
    return opened;
}

// heif_context_write calls this with successive pieces of the file; each piece is appended to the
// QByteArray passed as userdata, and success is always reported.
heif_error writeToByteArray(heif_context *, const void *data, size_t size, void *userdata)
{
    static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

} // namespace

namespace heif_codec {

bool isHeif(const QByteArray &head)
{
    if (head.size() < 12)
        return false;
    initialiseOnce();
    // Only heif_filetype_yes_supported counts, so a HEIF that libheif recognises but cannot read
    // gives false.
    return heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()), int(head.size()))
        == heif_filetype_yes_supported;
}

QSize storedSize(const QString &path)
{
    const Opened opened = openPrimary(path, 0);
    if (!opened.handle)
        return {};
    return QSize(heif_image_handle_get_ispe_width(opened.handle.get()),
                 heif_image_handle_get_ispe_height(opened.handle.get()));
}

QImage decode(const QString &path, qint64 maxPixels, int maxSide)
{
    const Opened opened = openPrimary(path, maxSide);
    if (!opened.handle)
        return {};
    heif_image_handle *handle = opened.handle.get();
    // Rotation swaps the sides of the stored image; either form must fit.
    const qint64 width = heif_image_handle_get_width(handle);
    const qint64 height = heif_image_handle_get_height(handle);
    // The stored sizes are clamped at 0, so an absent value adds nothing to the checks below.
    const qint64 storedWidth = std::max<qint64>(heif_image_handle_get_ispe_width(handle), 0);
    const qint64 storedHeight = std::max<qint64>(heif_image_handle_get_ispe_height(handle), 0);
    // For example, stored 4000x3000 and rotated to 3000x4000: longestSide is 4000, so a maxSide of
    // 3999 rejects the image whichever form is looked at.
    const qint64 longestSide = std::max({width, height, storedWidth, storedHeight});
    if (width <= 0 || height <= 0 || longestSide > maxSide || width * height > maxPixels
        || storedWidth * storedHeight > maxPixels)
        return {};

    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    // Higher bit depths are reduced to 8 bits, so each sample is one byte and the 3- or 4-byte
    // pixels copied below match the QImage formats.
    options->convert_hdr_to_8bit = 1;
    heif_image *decoded = nullptr;
    if (heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get())
            .code
        != heif_error_Ok)
        return {};
    // This owns the decoded image from here on, so each return below releases it.
    const Image image(decoded);
    const int w = heif_image_get_width(decoded, heif_channel_interleaved);
    const int h = heif_image_get_height(decoded, heif_channel_interleaved);
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (!plane || w <= 0 || h <= 0)
        return {};
    QImage result(w, h, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (result.isNull())
        return {};
    // libheif's stride may be longer than a row of pixels, so each row copies only w times 3 or 4
    // bytes into QImage's own scan line.
    const size_t rowBytes = size_t(w) * (alpha ? 4 : 3);
    for (int y = 0; y < h; ++y)
        std::memcpy(result.scanLine(y), plane + size_t(y) * size_t(stride), rowBytes);
    return result;
}

int encoderQuality(double quality)
{
    // A NaN or infinite quality falls back to 0.9, which gives 45, and -2 is clamped to 0. lround
    // rounds halves away from zero, so 0.77 gives 38.5 and then 39.
    const double q = std::isfinite(quality) ? std::clamp(quality, 0.0, 1.0) : 0.9;
    return int(std::lround(50 * q));
}

QByteArray encode(const QImage &source, double quality)
{
    if (source.isNull())
        return {};
    initialiseOnce();
    const Context context(heif_context_alloc());
    if (!context)
        return {};
    heif_encoder *rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return {};
    const std::unique_ptr<heif_encoder, EncoderDeleter> encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), encoderQuality(quality));
    // Full-resolution colour: halving it (4:2:0) smears small coloured text
    // and the thin coloured lines screenshots are full of.
    heif_encoder_set_parameter_string(encoder.get(), "chroma", "444");

    const bool alpha = source.hasAlphaChannel();
    // The conversion gives the byte order and pixel size that the interleaved RGB or RGBA plane
    // below expects.
    const QImage rgb = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    heif_image *rawImage = nullptr;
    if (heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &rawImage)
            .code
        != heif_error_Ok)
        return {};
    const Image image(rawImage);
    if (heif_image_add_plane(rawImage, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code != heif_error_Ok)
        return {};
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(rawImage, heif_channel_interleaved, &stride);
    if (!plane)
        return {};
    // The copy runs the other way: QImage's scan lines into libheif's plane at its own stride.
    const size_t rowBytes = size_t(rgb.width()) * (alpha ? 4 : 3);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + size_t(y) * size_t(stride), rgb.constScanLine(y), rowBytes);

    // Null options take the library's defaults, and no handle to the encoded image is asked back.
    if (heif_context_encode_image(context.get(), rawImage, encoder.get(), nullptr, nullptr).code != heif_error_Ok)
        return {};
    QByteArray bytes;
    // The 1 is the version of the writer interface that the struct fills in.
    heif_writer writer{1, &writeToByteArray};
    if (heif_context_write(context.get(), &writer, &bytes).code != heif_error_Ok)
        return {};
    return bytes;
}

} // namespace heif_codec
