// The record of one catalogued image and the texts derived from it, plus one
// recognised line of text with its place in the image.
#pragma once

#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// Seconds since 1970, exactly as the catalogue stores them.
using TimeStamp = double;

QDateTime dateTimeOf(TimeStamp stamp);
TimeStamp timeStampOf(const QDateTime &dateTime);
TimeStamp nowTimeStamp();

struct Shot {
    qint64 id = 0;
    QString path;
    QString name;
    TimeStamp date = 0;
    TimeStamp added = 0;
    qint64 bytes = 0;
    int width = 0;
    int height = 0;
    QString appName;
    QString captureType;
    bool filed = false;
    QString ocr;
    bool ocrDone = false;
    QString note;
    QStringList tags;
    bool favorite = false;
    QStringList sensitive;
    qint64 phash = 0;
    QStringList barcodes;
    QString bundleID;
    QString shownName;
    bool appAttributionTrusted = false;
    // The file's modification time that the catalogue took with its size (0:
    // not taken yet). Written by scans only: a row whose file was written
    // again in its place shows it by a time of its own.
    qint64 modifiedNs = 0;

    bool operator==(const Shot &) const = default;

    QString captureTypeLabel() const;
    QString symbol() const;
    // Absent (null) when either side is unknown.
    QString pixels() const;
    QString ocrHeadline() const;
    QString titleGuess() const;
};

// Every member is relocatable: lists of 100,000 shots then grow by moving memory.
Q_DECLARE_TYPEINFO(Shot, Q_RELOCATABLE_TYPE);

size_t qHash(const Shot &shot, size_t seed = 0);

struct TextBlock {
    QString text;
    QRectF rect;

    bool operator==(const TextBlock &other) const;
};

size_t qHash(const TextBlock &block, size_t seed = 0);

// "Today", "Yesterday", "Monday, Mar 3" (this year) or "Mar 3, 2024".
QString relativeDay(TimeStamp date);
QString relativeDay(TimeStamp date, const QDateTime &now);

namespace shot_text {
// Lines of recognised text split at every line-break character, empty pieces dropped.
QStringList splitLines(const QString &text);
// Removes spaces and tabs (Unicode space separators and U+0009) at both ends.
QString trimSpaces(const QString &text);
// Number of user-perceived characters.
int graphemeCount(const QString &text);
// `tags` with `tag` appended at the end, unless it is there already.
QStringList withTag(QStringList tags, const QString &tag);
} // namespace shot_text
