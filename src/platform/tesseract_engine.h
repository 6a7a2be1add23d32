// Text recognition with Tesseract's LSTM engine, tuned for screenshots: small text is enlarged,
// large text (headings, slides, pages at 200 %) is read at a reduced scale, and text on dark
// panels is read as dark on light. Engines are lent out one per image being
// read and freed after a quiet spell.
#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <chrono>
#include <optional>

namespace tesseract_engine {

struct Line {
    // The line as the engine read it, without its line feed.
    QString text;
    // In pixels of the image that was passed.
    QRectF box;

    bool operator==(const Line &) const = default;
};

// The text lines of `image`, in the engine's reading order; none for an empty or tiny image.
// Nothing when the engine cannot start (no language data where Tesseract looks for it), which
// is logged once per process.
std::optional<QList<Line>> readLines(const QImage &image);

// Whether an engine starts, so that callers can tell "cannot read" from "nothing to read"
// before decoding an image.
bool available();

// Engines not lent out for this long are freed, with the memory the allocator holds for them.
void setQuietSpell(std::chrono::milliseconds spell);
// Engines loaded now, lent out or idle.
int loadedEngines();

// The grey image the engine is given for small text: dark backgrounds turned light, and text
// enlarged when the image is small enough to leave room. Exposed for inspection.
QImage prepared(const QImage &image, double *scale = nullptr);

} // namespace tesseract_engine
