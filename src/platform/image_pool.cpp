#include "platform/image_pool.h"

#include <QThreadPool>

#include <atomic>
#include <mutex>
#include <vector>

#include <sys/mman.h>

namespace {
constexpr size_t hugePage = size_t(2) << 20;
}

struct ImagePool::Block {
    QSize pixels;
    QImage::Format format = QImage::Format_Invalid;
    qsizetype bytesPerLine = 0;
    size_t slotBytes = 0;
    uchar *memory = nullptr;
    size_t mapped = 0;
    uchar *start = nullptr;
    // The slots' bytes from `start`, and how many of them have been asked
    // to be put in place (main thread only).
    size_t bytes = 0;
    size_t asked = 0;
    std::mutex mutex;
    std::vector<int> free;
    // Set when the pool moved on to another size: its pages need not be made.
    std::atomic<bool> abandoned = false;

    ~Block()
    {
        if (memory)
            ::munmap(memory, mapped);
    }
};

struct ImagePool::Slot {
    std::shared_ptr<Block> block;
    int index;
};

ImagePool::ImagePool(int capacity) : m_capacity(capacity) {}

ImagePool::~ImagePool()
{
    if (m_block)
        m_block->abandoned = true;
}

void ImagePool::giveBack(void *info)
{
    auto *slot = static_cast<Slot *>(info);
    {
        std::lock_guard lock(slot->block->mutex);
        slot->block->free.push_back(slot->index);
    }
    delete slot;
}

void ImagePool::prepareUpTo(const std::shared_ptr<Block> &block, size_t end)
{
    end = std::min(block->bytes, (end + hugePage - 1) / hugePage * hugePage);
    if (end <= block->asked)
        return;
    const size_t from = block->asked;
    block->asked = end;
    // The pages are put in place without writing to them, so the main
    // thread may already paint into these slots meanwhile.
    QThreadPool::globalInstance()->start([block, from, end] {
#ifdef MADV_POPULATE_WRITE
        for (size_t done = from; done < end && !block->abandoned; done += hugePage)
            ::madvise(block->start + done, std::min(hugePage, end - done), MADV_POPULATE_WRITE);
#else
        Q_UNUSED(block);
        Q_UNUSED(from);
        Q_UNUSED(end);
#endif
    });
}

QImage ImagePool::make(QSize pixels, QImage::Format format)
{
    if (pixels.isEmpty())
        return QImage();
    if (!m_block || m_block->pixels != pixels || m_block->format != format) {
        if (m_block)
            m_block->abandoned = true;
        auto block = std::make_shared<Block>();
        block->pixels = pixels;
        block->format = format;
        // Rows as long as QImage makes its own.
        block->bytesPerLine = QImage(pixels.width(), 1, format).bytesPerLine();
        block->slotBytes = size_t(block->bytesPerLine) * size_t(pixels.height());
        const size_t bytes = block->slotBytes * size_t(m_capacity);
        block->mapped = bytes + hugePage;
        void *memory = ::mmap(nullptr, block->mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            m_block.reset();
            return QImage(pixels, format);
        }
        block->memory = static_cast<uchar *>(memory);
        // Aligned to large pages, which take one fault where small ones take 512.
        block->start = reinterpret_cast<uchar *>((reinterpret_cast<uintptr_t>(memory) + hugePage - 1) & ~(hugePage - 1));
        ::madvise(block->start, bytes, MADV_HUGEPAGE);
        for (int i = m_capacity - 1; i >= 0; --i)
            block->free.push_back(i);
        block->bytes = bytes;
        m_block = std::move(block);
    }
    int index = -1;
    {
        std::lock_guard lock(m_block->mutex);
        if (!m_block->free.empty()) {
            index = m_block->free.back();
            m_block->free.pop_back();
        }
    }
    if (index < 0)
        return QImage(pixels, format);
    prepareUpTo(m_block, (size_t(index) + 1 + aheadSlots) * m_block->slotBytes);
    return QImage(m_block->start + size_t(index) * m_block->slotBytes, pixels.width(), pixels.height(),
                  m_block->bytesPerLine, format, &ImagePool::giveBack, new Slot{m_block, index});
}
