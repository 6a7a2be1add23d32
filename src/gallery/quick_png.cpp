#include "gallery/quick_png.h"

#include <png.h>

#include <vector>

namespace quick_png {

namespace {

void append(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

void flush(png_structp) {}

void ignoreWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp back here: nothing in this frame may need
// a destructor.
bool write(const QImage &rows, bool alpha, png_text *texts, int textCount, QByteArray *out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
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
    for (int y = 0; y < rows.height(); ++y)
        png_write_row(png, rows.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

QByteArray encode(const QImage &image, const Texts &texts)
{
    if (image.isNull())
        return {};
    const bool alpha = image.hasAlphaChannel();
    // Bytes in the file's order whatever the machine's.
    const QImage rows = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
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
