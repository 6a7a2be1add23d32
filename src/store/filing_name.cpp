#include "store/filing_name.h"

#include <QFileInfo>
#include <QStringList>
#include <QTextBoundaryFinder>

#include "core/shot.h"

namespace filing_name {
namespace {

const QString kSeparator = QStringLiteral(" \u2014 ");

bool isRefused(QChar c)
{
    switch (c.unicode()) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return true;
    default:
        return false;
    }
}

// Cuts `text` after its first `count` user-perceived characters.
QString firstGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        end = next;
    }
    return text.left(end);
}

// Drops the last user-perceived character.
QString withoutLastGrapheme(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    return text.left(qMax<qsizetype>(previous, 0));
}

// Trimmed of white space at both ends and of dots at the start: a name that
// begins with a dot is hidden, and the scan never catalogues hidden files.
QString tidy(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype start = 0;
    while (start < trimmed.size() && (trimmed.at(start) == QLatin1Char('.') || trimmed.at(start).isSpace()))
        ++start;
    return trimmed.mid(start);
}

QString joined(const QString &groupTitle, const QString &title, const QString &tail)
{
    QStringList parts;
    if (!groupTitle.isEmpty())
        parts << groupTitle;
    if (!title.isEmpty())
        parts << title;
    return parts.join(kSeparator) + tail;
}

} // namespace

QString cleanPart(const QString &text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    for (const QChar c : text) {
        if (isRefused(c))
            cleaned.append(QLatin1Char(' '));
        else if (c.category() != QChar::Other_Control)
            cleaned.append(c);
    }
    return tidy(cleaned);
}

QString cleanTitle(const QString &title)
{
    const QString cleaned = cleanPart(title);
    if (shot_text::graphemeCount(cleaned) < titleLimit)
        return cleaned;
    return shot_text::trimSpaces(firstGraphemes(cleaned, titleLimit - 1));
}

QString build(const QString &currentName, const QString &currentPath, const QString &dateText,
              const QString &title, const QString &groupTitle)
{
    QString suffix = QFileInfo(currentPath).suffix();
    if (suffix.isEmpty())
        suffix = QStringLiteral("png");
    const QString tail = kSeparator + dateText + QLatin1Char('.') + suffix;

    QString group = cleanPart(groupTitle);
    QString clean = cleanTitle(title);
    // Shorten the title first, then the group, until the name leaves room for
    // a counter within the file system's limit.
    while (!(group.isEmpty() && clean.isEmpty())
           && joined(group, clean, tail).toUtf8().size() > maxNameBytes - counterBytes) {
        if (!clean.isEmpty())
            clean = tidy(withoutLastGrapheme(clean));
        else
            group = tidy(withoutLastGrapheme(group));
    }
    if (group.isEmpty() && clean.isEmpty())
        return currentName;
    return joined(group, clean, tail);
}

} // namespace filing_name
