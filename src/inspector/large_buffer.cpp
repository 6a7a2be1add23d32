/*
 * Hands out large work buffers: requests under one 2 MiB huge page come from malloc, larger ones
 * are rounded up to whole huge pages, aligned to one and advised for transparent huge pages. image
 * wraps such a buffer in a QImage whose cleanup function, release, frees it when the last copy
 * goes.
 */
#include "inspector/large_buffer.h"

#include <cstdlib>
#include <limits>

#include <sys/mman.h>

namespace large_buffer {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;

void release(void *bytes)
{
    std::free(bytes);
}

} // namespace

void Free::operator()(uint8_t *bytes) const
{
    std::free(bytes);
}

Bytes allocate(size_t bytes)
{
    if (bytes == 0)
        return Bytes();
    // Small buffers gain nothing from huge pages and would waste most of one.
    if (bytes < kHugePage)
        return Bytes(static_cast<uint8_t *>(std::malloc(bytes)));
    if (bytes > std::numeric_limits<size_t>::max() - kHugePage)
        return Bytes();
    // aligned_alloc wants a multiple of its alignment: a 5120x2880 32-bit image needs 58,982,400
    // bytes, 28.125 pages, so 29 pages (60,817,408 bytes) are taken.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void *memory = std::aligned_alloc(kHugePage, rounded);
    if (!memory)
        return Bytes();
    // Only advice: where huge pages are off the memory is ordinary memory.
    ::madvise(memory, rounded, MADV_HUGEPAGE);
    return Bytes(static_cast<uint8_t *>(memory));
}

QImage image(QSize size, QImage::Format format)
{
    if (size.isEmpty() || QImage::toPixelFormat(format).bitsPerPixel() != 32)
        return QImage();
    const qsizetype rowBytes = qsizetype(size.width()) * 4;
    if (size.height() > std::numeric_limits<qsizetype>::max() / rowBytes)
        return QImage();
    Bytes bytes = allocate(size_t(rowBytes) * size_t(size.height()));
    if (!bytes)
        return QImage();
    QImage made(bytes.get(), size.width(), size.height(), rowBytes, format, release, bytes.get());
    if (made.isNull())
        return QImage();
    // The image owns the memory only once it is valid; on the null path above the unique_ptr still
    // frees it.
    bytes.release();
    return made;
}

} // namespace large_buffer
