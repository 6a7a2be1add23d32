// Work memory for whole-image buffers of tens of megabytes: aligned and
// advised for transparent huge pages, so that first touching it takes one
// page fault per 2 MiB instead of one per 4 KiB (the faults, not the copying,
// were most of the cost of rendering a 5K copy).
#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace large_buffer {

struct Free {
    void operator()(uint8_t *bytes) const;
};
using Bytes = std::unique_ptr<uint8_t[], Free>;

// `bytes` bytes of uninitialised memory; null when they cannot be had.
Bytes allocate(size_t bytes);

// An uninitialised image of `size` in a 32-bit `format` held in such memory;
// a null image when the memory cannot be had. It behaves as any QImage
// (copies share it, writes detach) and frees the memory with its last copy.
QImage image(QSize size, QImage::Format format);

} // namespace large_buffer
