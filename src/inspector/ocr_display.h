// Finding inside one shot's recognised text: where a find text occurs, how
// often, and the text shown with those places marked.
#pragma once

#include <QColor>
#include <QList>
#include <QString>

class QTextDocument;

namespace ocr_display {

struct Match {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const Match &) const = default;
};

// The query trimmed of white space at both ends, then every occurrence in the
// text ignoring letter case only (accents must match); occurrences never
// overlap, each search resumes after the end of the previous match. Nothing
// for a query of white space only.
QList<Match> matches(const QString &text, const QString &query);
int matchCount(const QString &text, const QString &query);

// Puts the text into the document as plain text and gives each match a
// background of `mark`; the text between matches keeps the default format.
void highlighted(QTextDocument &document, const QString &text, const QList<Match> &found, const QColor &mark);

} // namespace ocr_display
