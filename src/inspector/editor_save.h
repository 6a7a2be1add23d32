// Saving an edited copy beside its shot: the name "<base> <suffix>.png" or
// "<base> <suffix> N.png", written under a hidden name in the same folder and
// only then given its name, never replacing a file. Safe on any thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

#include "inspector/annotation.h"

namespace editor_save {

// Longest file name most Linux file systems take, in bytes.
inline constexpr int maxNameBytes = 255;

// The copy's file name for the n-th try (1: no number), the base shortened at
// a character boundary so that the name stays within maxNameBytes.
QString copyName(const QString &base, const QString &suffix, int n);

// Writes `bytes` into `folder` under the first free copyName(base, suffix, n),
// n = 1, 2, ...; the path written, or nothing when nothing could be written
// (no partial file is left, no file is replaced).
std::optional<QString> writeCopy(const QByteArray &bytes, const QString &folder, const QString &base,
                                 const QString &suffix);

struct Outcome {
    enum class Result { saved, renderFailed, writeFailed };
    Result result = Result::writeFailed;
    QString path; // the file written
};

// Renders the marks over the decoded image of the shot at `shotPath` and
// writes the copy beside it as PNG: upright, without the source's metadata.
Outcome save(const QImage &source, const QList<Annotation> &items, const QString &shotPath);

} // namespace editor_save
