#include "gallery/quick_png.h"

#include <png.h>

#include <cstring>

#include <vector>

#include "core/shot_file.h"

namespace quick_png {

namespace {

void append(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

void flush(png_structp) {}

void ignoreWarning(png_structp, png_const_charp) {}

// A damaged file is an ordinary outcome here: no message.
[[noreturn]] void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// libpng reports errors by longjmp back here: nothing in this frame may need
// a destructor.
// `rows` are in the file's byte order, or Qt's 32-bit words (RGB32, ARGB32)
// that libpng reorders, and strips of the filler byte, row by row.
bool write(const QImage &rows, bool alpha, png_text *texts, int textCount, QByteArray *out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, append, flush);
    png_set_IHDR(png, info, png_uint_32(rows.width()), png_uint_32(rows.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Trying every filter on every row costs more than the whole deflate at
    // level 1, and rows left unfiltered also decode faster.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    if (textCount > 0)
        png_set_text(png, info, texts, textCount);
    png_write_info(png, info);
    if (rows.format() == QImage::Format_RGB32 || rows.format() == QImage::Format_ARGB32) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        png_set_bgr(png);
        if (!alpha)
            png_set_filler(png, 0, PNG_FILLER_AFTER);
#else
        if (alpha)
            png_set_swap_alpha(png);
        else
            png_set_filler(png, 0, PNG_FILLER_BEFORE);
#endif
    }
    for (int y = 0; y < rows.height(); ++y)
        png_write_row(png, rows.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct Source {
    const char *data;
    size_t size;
    size_t at;
};

void take(png_structp png, png_bytep data, size_t length)
{
    auto *source = static_cast<Source *>(png_get_io_ptr(png));
    if (length > source->size - source->at)
        png_error(png, "truncated");
    memcpy(data, source->data + source->at, length);
    source->at += length;
}

void appendTexts(png_structp png, png_infop info, Texts *texts)
{
    png_textp chunks = nullptr;
    const int count = png_get_text(png, info, &chunks, nullptr);
    for (int i = 0; i < count; ++i)
        texts->append({QByteArray(chunks[i].key), QByteArray(chunks[i].text, qsizetype(chunks[i].text_length))});
}

// As write(): nothing in this frame may need a destructor.
bool read(Source *source, QImage *image, Texts *texts)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    png_infop end = info ? png_create_info_struct(png) : nullptr;
    if (!end || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &end);
        return false;
    }
    png_set_read_fn(png, source, take);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (qint64(width) * height > shot_file::maxDecodedPixels)
        png_error(png, "too large");
    const bool alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    // Rounded to 8 bits as Qt does, not cut.
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    const int passes = png_set_interlace_handling(png);
    // Qt's 32-bit formats are words: the bytes B, G, R, A on a little-endian
    // machine, A, R, G, B on a big-endian one.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    if (!alpha)
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
#else
    if (alpha)
        png_set_swap_alpha(png);
    else
        png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
#endif
    png_read_update_info(png, info);
    *image = QImage(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image->isNull())
        png_error(png, "out of memory");
    // Each pass of an interlaced file fills in more of the same rows.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, image->scanLine(int(y)), nullptr);
    }
    png_read_end(png, end);
    if (texts) {
        appendTexts(png, info, texts);
        appendTexts(png, end, texts);
    }
    png_destroy_read_struct(&png, &info, &end);
    return true;
}

} // namespace

QImage decode(const QByteArray &file, Texts *texts)
{
    Source source{file.constData(), size_t(file.size()), 0};
    QImage image;
    if (texts)
        texts->clear();
    if (!read(&source, &image, texts))
        return {};
    return image;
}

QByteArray encode(const QImage &image, const Texts &texts)
{
    if (image.isNull())
        return {};
    const bool alpha = image.hasAlphaChannel();
    // Bytes in the file's order whatever the machine's. Opaque and straight
    // 32-bit pixels are written as they are: a copy of a large image in the
    // file's order would cost more than its compression.
    const QImage::Format direct = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const QImage rows = image.format() == direct
        ? image
        : image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    std::vector<png_text> chunks(size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        chunks[size_t(i)].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[size_t(i)].key = const_cast<char *>(texts[i].first.constData());
        chunks[size_t(i)].text = const_cast<char *>(texts[i].second.constData());
        chunks[size_t(i)].text_length = size_t(texts[i].second.size());
    }
    QByteArray out;
    if (!write(rows, alpha, chunks.data(), int(chunks.size()), &out))
        return {};
    return out;
}

} // namespace quick_png
