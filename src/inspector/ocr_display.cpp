/*
 * Finds the trimmed query case-insensitively in recognised text, counts the hits, and writes the
 * text into a QTextDocument with each hit given a background colour.
 */
#include "inspector/ocr_display.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace ocr_display {

QList<Match> matches(const QString &text, const QString &query)
{
    const QString needle = query.trimmed();
    QList<Match> found;
    if (needle.isEmpty())
        return found;
    qsizetype from = 0;
    while (from <= text.size()) {
        const qsizetype at = text.indexOf(needle, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        found.append({at, needle.size()});
        // Resuming at the match's end keeps hits apart: in "aaaa" the query "aa" is found at 0 and
        // 2, not at 1.
        from = at + needle.size();
    }
    return found;
}

int matchCount(const QString &text, const QString &query)
{
    return int(matches(text, query).size());
}

void highlighted(QTextDocument &document, const QString &text, const QList<Match> &found, const QColor &mark)
{
    document.setPlainText(text);
    if (found.isEmpty())
        return;
    QTextCharFormat format;
    format.setBackground(mark);
    QTextCursor cursor(&document);
    // One edit block groups every format change into a single undo step.
    cursor.beginEditBlock();
    for (const Match &match : found) {
        cursor.setPosition(int(match.start));
        cursor.setPosition(int(match.start + match.length), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
    cursor.endEditBlock();
}

} // namespace ocr_display
