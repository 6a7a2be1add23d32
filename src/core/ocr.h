// Reads the text lines and the barcodes of a screenshot. Never fails: anything that goes wrong
// gives an empty result. The asynchronous forms run on a small pool of recognition threads.
#pragma once

#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/shot.h"

class QThreadPool;

namespace ocr {

struct Recognition {
    // The lines' texts joined with "\n", no line feed at the end.
    QString text;
    // Lines in reading order; rectangles from 0 to 1 with the origin at the top left.
    QList<TextBlock> blocks;

    bool operator==(const Recognition &) const = default;
};

QFuture<Recognition> recognize(const QString &path);
// Text payloads, repeats and empty ones left out, in the order they were first found.
QFuture<QStringList> barcodes(const QString &path);

// The same work on the calling thread.
Recognition recognizeFile(const QString &path);
// As recognizeFile(), but nothing when the engine cannot start, so that a caller can tell an
// image without text from one that could not be read at all.
std::optional<Recognition> readFile(const QString &path);
Recognition recognizeImage(const QImage &image);
QStringList barcodesInFile(const QString &path);
QStringList barcodesInImage(const QImage &image);

// Whether a recognised line shows anything: a character that is neither white space nor an
// invisible control or format character. The engine also reports lines of white space only.
bool hasVisibleText(const QString &text);

// Whether `a` is read before `b`: lines whose vertical centres lie within 1 % of the image height
// count as one row and read left to right; rows read top to bottom. Not transitive for chains of
// lines that creep downwards.
bool readsBefore(const TextBlock &a, const TextBlock &b);
// A stable merge sort that only ever asks readsBefore(), so a non-transitive test still gives a
// well-defined order.
void sortIntoReadingOrder(QList<TextBlock> &blocks);

// The threads the asynchronous forms run on.
QThreadPool &pool();

} // namespace ocr
