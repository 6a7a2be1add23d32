#include "gallery/quick_png.h"

#include <libdeflate.h>
#include <png.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "core/shot_file.h"

namespace quick_png {

namespace {

void ignoreWarning(png_structp, png_const_charp) {}

// A damaged file is an ordinary outcome here: no message.
[[noreturn]] void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// The file is written here rather than by libpng: libdeflate compresses the
// whole image in one call at well under the time zlib takes at its fastest
// level, and rows left unfiltered need no work of libpng's either.

// Where the rows wait for their compression, tens of megabytes for a large
// image: in huge pages where the system has them, so that first touching
// them takes one page fault per 2 MiB instead of one per 4 KiB.
struct FreeBytes {
    void operator()(uint8_t *bytes) const { std::free(bytes); }
};
using Bytes = std::unique_ptr<uint8_t[], FreeBytes>;

Bytes allocate(size_t bytes)
{
    constexpr size_t hugePage = size_t(2) << 20;
    if (bytes < hugePage)
        return Bytes(static_cast<uint8_t *>(std::malloc(std::max<size_t>(bytes, 1))));
    if (bytes > std::numeric_limits<size_t>::max() - hugePage)
        return Bytes();
    const size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    void *memory = std::aligned_alloc(hugePage, rounded);
    if (memory)
        ::madvise(memory, rounded, MADV_HUGEPAGE);
    return Bytes(static_cast<uint8_t *>(memory));
}

void putBigEndian(QByteArray &out, uint32_t value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

void appendChunk(QByteArray &out, const char type[4], const uint8_t *data, size_t length)
{
    putBigEndian(out, uint32_t(length));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(reinterpret_cast<const char *>(data), qsizetype(length));
    putBigEndian(out, uint32_t(libdeflate_crc32(0, out.constData() + start, size_t(out.size() - start))));
}

// One row in the file's bytes, R G B (A). Qt's 32-bit pixels are words
// 0xAARRGGBB, whatever the machine's byte order.
void packRow(const QImage &rows, int y, bool alpha, uint8_t *out)
{
    const int width = rows.width();
    if (rows.format() == QImage::Format_RGB32 || rows.format() == QImage::Format_ARGB32) {
        const auto *in = reinterpret_cast<const uint32_t *>(rows.constScanLine(y));
        if (alpha) {
            for (int x = 0; x < width; ++x, out += 4) {
                const uint32_t v = in[x];
                out[0] = uint8_t(v >> 16), out[1] = uint8_t(v >> 8), out[2] = uint8_t(v), out[3] = uint8_t(v >> 24);
            }
        } else {
            int x = 0;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            // Four pixels at a time as three words: a byte at a time takes
            // about as long as the compression.
            for (; x + 4 <= width; x += 4, out += 12) {
                // 0x00BBGGRR: the bytes R, G, B, 0 in memory.
                const uint32_t p0 = __builtin_bswap32(in[x]) >> 8, p1 = __builtin_bswap32(in[x + 1]) >> 8;
                const uint32_t p2 = __builtin_bswap32(in[x + 2]) >> 8, p3 = __builtin_bswap32(in[x + 3]) >> 8;
                const uint32_t words[3] = {p0 | p1 << 24, p1 >> 8 | p2 << 16, p2 >> 16 | p3 << 8};
                std::memcpy(out, words, sizeof words);
            }
#endif
            for (; x < width; ++x, out += 3) {
                const uint32_t v = in[x];
                out[0] = uint8_t(v >> 16), out[1] = uint8_t(v >> 8), out[2] = uint8_t(v);
            }
        }
        return;
    }
    std::memcpy(out, rows.constScanLine(y), size_t(width) * (alpha ? 4 : 3));
}

struct FreeCompressor {
    void operator()(libdeflate_compressor *compressor) const { libdeflate_free_compressor(compressor); }
};

QByteArray write(const QImage &rows, bool alpha, const Texts &texts)
{
    const size_t rowBytes = 1 + size_t(rows.width()) * (alpha ? 4 : 3);
    const size_t rawBytes = rowBytes * size_t(rows.height());
    if (rawBytes / rowBytes != size_t(rows.height()))
        return {};
    const Bytes raw = allocate(rawBytes);
    // Level 1: the copy is written once and read a few times; a smaller
    // file is not worth a slower save.
    const std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(libdeflate_alloc_compressor(1));
    if (!raw || !compressor)
        return {};
    for (int y = 0; y < rows.height(); ++y) {
        uint8_t *row = raw.get() + rowBytes * size_t(y);
        row[0] = 0;
        packRow(rows, y, alpha, row + 1);
    }
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), rawBytes);
    const Bytes packed = allocate(bound);
    if (!packed)
        return {};
    const size_t packedBytes = libdeflate_zlib_compress(compressor.get(), raw.get(), rawBytes, packed.get(), bound);
    if (packedBytes == 0)
        return {};

    QByteArray out;
    out.reserve(qsizetype(packedBytes) + 1024);
    out.append("\x89PNG\r\n\x1a\n", 8);
    uint8_t header[13];
    const uint32_t width = uint32_t(rows.width()), height = uint32_t(rows.height());
    for (int i = 0; i < 4; ++i) {
        header[i] = uint8_t(width >> (24 - 8 * i));
        header[4 + i] = uint8_t(height >> (24 - 8 * i));
    }
    header[8] = 8;                  // bits per channel
    header[9] = alpha ? 6 : 2;      // RGBA or RGB
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filters, not interlaced
    appendChunk(out, "IHDR", header, sizeof header);
    for (const auto &[key, value] : texts) {
        // A keyword of 1 to 79 Latin-1 characters, as libpng also insists.
        if (key.isEmpty() || key.size() > 79 || key.contains('\0'))
            continue;
        const QByteArray text = key + '\0' + value;
        appendChunk(out, "tEXt", reinterpret_cast<const uint8_t *>(text.constData()), size_t(text.size()));
    }
    // Pieces of a megabyte, as readers that hold a chunk at once expect.
    constexpr size_t piece = size_t(1) << 20;
    for (size_t at = 0; at < packedBytes; at += piece)
        appendChunk(out, "IDAT", packed.get() + at, std::min(piece, packedBytes - at));
    appendChunk(out, "IEND", nullptr, 0);
    return out;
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
    // 32-bit pixels are put in that order row by row: a converted copy of a
    // large image would cost more than its compression.
    const QImage::Format direct = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const QImage rows = image.format() == direct
        ? image
        : image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    return write(rows, alpha, texts);
}

} // namespace quick_png
