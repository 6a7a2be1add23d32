// Text recognition with Tesseract's LSTM engine, one engine per thread, tuned for screenshots:
// small text is enlarged and text on dark panels is read as dark on light.
#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace tesseract_engine {

struct Line {
    // The line as the engine read it, without its line feed.
    QString text;
    // In pixels of the image that was passed.
    QRectF box;

    bool operator==(const Line &) const = default;
};

// The text lines of `image`, in the engine's reading order. Runs on the calling thread's engine,
// which is created on the thread's first call and kept until the thread ends. Nothing when the
// engine cannot start or the image is empty.
std::optional<QList<Line>> readLines(const QImage &image);

// The grey image the engine is given: dark backgrounds turned light, and text enlarged when the
// image is small enough to leave room. Exposed for inspection.
QImage prepared(const QImage &image, double *scale = nullptr);

} // namespace tesseract_engine
