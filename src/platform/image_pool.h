// Images of one size carved out of one block of memory whose pages a worker
// thread puts in place ahead of their use. A view that paints many new images
// of a few hundred kilobytes would otherwise fault in fresh pages 4 KiB at a
// time on the main thread, which on a virtual machine costs more than the
// painting.
#pragma once

#include <QImage>
#include <QSize>

#include <memory>

class ImagePool {
public:
    // Room for `capacity` images at a time.
    explicit ImagePool(int capacity);
    ~ImagePool();
    ImagePool(const ImagePool &) = delete;
    ImagePool &operator=(const ImagePool &) = delete;

    // An uninitialised image of `pixels` in `format`, in a slot that comes back
    // when the image's last copy goes. Another size or depth than before starts
    // a new block; the old one goes with its last image. A plain QImage when no
    // slot is free or the memory cannot be had.
    QImage make(QSize pixels, QImage::Format format);

private:
    struct Block;
    struct Slot;
    // Pages are put in place this many slots ahead of the last one handed
    // out, not all at once: a small library should not hold the whole block.
    static constexpr size_t aheadSlots = 64;
    static void giveBack(void *slot);
    static void prepareUpTo(const std::shared_ptr<Block> &block, size_t end);
    std::shared_ptr<Block> m_block;
    int m_capacity;
};
