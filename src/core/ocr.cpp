#include "ocr.h"

#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

#include "core/shot_file.h"
#include "platform/barcode_reader.h"
#include "platform/tesseract_engine.h"

namespace ocr {

namespace {

// Every image read at once holds an engine of tens of megabytes; a few keep the cores busy
// without holding a dozen engines.
constexpr int kMaxThreads = 4;
constexpr double kSameRow = 0.01;

void mergeSort(QList<TextBlock> &items, QList<TextBlock> &buffer, qsizetype begin, qsizetype end)
{
    if (end - begin < 2)
        return;
    const qsizetype middle = begin + (end - begin) / 2;
    mergeSort(items, buffer, begin, middle);
    mergeSort(items, buffer, middle, end);
    qsizetype left = begin, right = middle, out = begin;
    while (left < middle && right < end) {
        // The right-hand item goes first only when it is read before the left-hand one, so
        // items the test does not tell apart keep their order.
        if (readsBefore(items[right], items[left]))
            buffer[out++] = items[right++];
        else
            buffer[out++] = items[left++];
    }
    while (left < middle)
        buffer[out++] = items[left++];
    while (right < end)
        buffer[out++] = items[right++];
    std::copy(buffer.begin() + begin, buffer.begin() + end, items.begin() + begin);
}

} // namespace

bool hasVisibleText(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.cbegin(), codePoints.cend(),
                       [](uint c) { return !QChar::isSpace(c) && QChar::isPrint(c); });
}

bool readsBefore(const TextBlock &a, const TextBlock &b)
{
    const double aMid = a.rect.center().y(), bMid = b.rect.center().y();
    if (std::abs(aMid - bMid) < kSameRow)
        return a.rect.left() < b.rect.left();
    return aMid < bMid;
}

void sortIntoReadingOrder(QList<TextBlock> &blocks)
{
    QList<TextBlock> buffer(blocks.size());
    mergeSort(blocks, buffer, 0, blocks.size());
}

namespace {

std::optional<Recognition> readImage(const QImage &image)
{
    const auto lines = tesseract_engine::readLines(image);
    if (!lines)
        return std::nullopt;
    const double width = image.width(), height = image.height();
    QList<TextBlock> blocks;
    blocks.reserve(lines->size());
    for (const tesseract_engine::Line &line : *lines) {
        // The engine also gives "lines" of white space, with rectangles as
        // large as a dark panel or a code: no text to store, find or cover.
        if (!hasVisibleText(line.text))
            continue;
        const QRectF &box = line.box;
        blocks.append(TextBlock{line.text, QRectF(box.x() / width, box.y() / height, box.width() / width,
                                                  box.height() / height)});
    }
    sortIntoReadingOrder(blocks);
    QStringList texts;
    texts.reserve(blocks.size());
    for (const TextBlock &block : blocks)
        texts.append(block.text);
    return Recognition{texts.join(QLatin1Char('\n')), blocks};
}

} // namespace

Recognition recognizeImage(const QImage &image)
{
    return readImage(image).value_or(Recognition{});
}

std::optional<Recognition> readFile(const QString &path)
{
    // Asked before decoding: without an engine the image would be decoded for nothing.
    if (!tesseract_engine::available())
        return std::nullopt;
    return readImage(shot_file::decode(path));
}

Recognition recognizeFile(const QString &path)
{
    return readFile(path).value_or(Recognition{});
}

QStringList barcodesInImage(const QImage &image)
{
    QStringList payloads;
    QSet<QString> seen;
    for (const QString &payload : barcode_reader::read(image)) {
        if (payload.isEmpty() || seen.contains(payload))
            continue;
        seen.insert(payload);
        payloads.append(payload);
    }
    return payloads;
}

QStringList barcodesInFile(const QString &path)
{
    return barcodesInImage(shot_file::decode(path));
}

QFuture<Recognition> recognize(const QString &path)
{
    return QtConcurrent::run(&pool(), [path] { return recognizeFile(path); });
}

QFuture<QStringList> barcodes(const QString &path)
{
    return QtConcurrent::run(&pool(), [path] { return barcodesInFile(path); });
}

QThreadPool &pool()
{
    struct Pool : QThreadPool {
        Pool() { setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, kMaxThreads)); }
    };
    static Pool threads;
    return threads;
}

} // namespace ocr
