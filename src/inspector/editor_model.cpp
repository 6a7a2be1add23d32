/*
 * Implements the editor's tools and model. Canvas points arrive in finishDrag and click together
 * with the fitted image size. They are turned into fractions of the image, clamped to 0–1, and
 * stored as marks; with the Text tool, a drag instead copies the recognised lines it touches.
 * Every setter and command emits changed, so widgets redraw from the model. A new mark empties the
 * undone list, which undo fills and redo drains from its end. The cover commands turn recognised
 * lines with visible text into black bars, skipping any bar already at the same rectangle.
 */
#include "inspector/editor_model.h"

#include <algorithm>
#include <cmath>

#include "core/ocr.h"

namespace {

// A fraction of the fitted size. A Text drag must be wider and taller than this, so a press that
// barely moved copies nothing; on a fit 1000 points wide that is 5 points.
constexpr double kTextDragMinimum = 0.005;
// A rectangle mark narrower or shorter than this fraction is dropped. Arrows skip this test, since
// a straight horizontal arrow has zero height.
constexpr double kMarkMinimum = 0.004;
constexpr int kCoverInk = 4; // Black

// 0 below 0 and for what is not a number, 1 above 1.
double unit(double value)
{
    // The negated test is what catches NaN: NaN > 0 is false, so NaN returns 0 here, whereas
    // std::min(NaN, 1.0) would pass it through.
    if (!(value > 0))
        return 0;
    return std::min(value, 1.0);
}

QPointF normalised(QPointF point, QSizeF fitted)
{
    // A point at (250, 100) on a 500×400 fit becomes (0.5, 0.25); points dragged past the image
    // clamp to its edge.
    return QPointF(unit(point.x() / fitted.width()), unit(point.y() / fitted.height()));
}

// Recognition gives lines of white space too, often with rectangles as large
// as a panel or a code; they are no text to bar, copy or show.
bool showsText(const TextBlock &block)
{
    return ocr::hasVisibleText(block.text);
}

// Corners may come in any order, so drags up or to the left still give a positive width and
// height.
QRectF between(QPointF p, QPointF q)
{
    return QRectF(std::min(p.x(), q.x()), std::min(p.y(), q.y()), std::abs(p.x() - q.x()), std::abs(p.y() - q.y()));
}

} // namespace

QList<EditorTool> EditorTool::all()
{
    // Text leads because it is the only tool with no mark kind; the others follow allKinds' order.
    QList<EditorTool> tools{text()};
    for (Annotation::Kind kind : Annotation::allKinds())
        tools.append(markOf(kind));
    return tools;
}

QString EditorTool::title() const
{
    if (!mark)
        return QStringLiteral("Text");
    switch (*mark) {
    case Annotation::Kind::redact: return QStringLiteral("Black Bar");
    case Annotation::Kind::blur: return QStringLiteral("Blur");
    case Annotation::Kind::box: return QStringLiteral("Box");
    case Annotation::Kind::arrow: return QStringLiteral("Arrow");
    case Annotation::Kind::highlight: return QStringLiteral("Highlight");
    case Annotation::Kind::step: return QStringLiteral("Step");
    case Annotation::Kind::label: return QStringLiteral("Label");
    case Annotation::Kind::crop: return QStringLiteral("Crop");
    }
    return QString();
}

QString EditorTool::symbol() const
{
    if (!mark)
        return QStringLiteral("text.viewfinder");
    switch (*mark) {
    case Annotation::Kind::redact: return QStringLiteral("rectangle.fill");
    case Annotation::Kind::blur: return QStringLiteral("drop.halffull");
    case Annotation::Kind::box: return QStringLiteral("rectangle");
    case Annotation::Kind::arrow: return QStringLiteral("arrow.up.right");
    case Annotation::Kind::highlight: return QStringLiteral("highlighter");
    case Annotation::Kind::step: return QStringLiteral("1.circle");
    case Annotation::Kind::label: return QStringLiteral("textformat");
    case Annotation::Kind::crop: return QStringLiteral("crop");
    }
    return QString();
}

QString EditorTool::hint() const
{
    if (!mark)
        return QStringLiteral("Click a line to copy it, or drag a box to copy everything inside.");
    switch (*mark) {
    case Annotation::Kind::step: return QStringLiteral("Click to drop a numbered step.");
    case Annotation::Kind::label: return QStringLiteral("Type a label, then click where it should appear.");
    case Annotation::Kind::crop: return QStringLiteral("Drag around the area to keep.");
    // Drag tools reuse the lower-cased title, giving for example "Drag to place a black bar."
    default: return QStringLiteral("Drag to place a ") + title().toLower() + QLatin1Char('.');
    }
}

bool EditorTool::showsInks() const
{
    // False for the Text tool, black bars and blurs, so an ink choice is offered only for the
    // other marks.
    return mark && *mark != Annotation::Kind::redact && *mark != Annotation::Kind::blur;
}

EditorModel::EditorModel(QObject *parent)
    : QObject(parent)
{
}

QSizeF EditorModel::pixelSize() const
{
    // Keeps fitted() and normalisation away from a zero size before decoding; with (1, 1) the fit
    // is a square as large as the area's shorter side.
    return m_image.isNull() ? QSizeF(1, 1) : QSizeF(m_image.size());
}

void EditorModel::setImage(const QImage &image)
{
    m_image = image;
    // Set even for a null image, which lets isUnreadable tell a failed decode from one still
    // pending.
    m_decoded = true;
    emit changed();
}

void EditorModel::setBlocks(const QList<TextBlock> &blocks)
{
    m_blocks = blocks;
    emit changed();
}

void EditorModel::setLoading(bool loading)
{
    m_loading = loading;
    emit changed();
}

void EditorModel::setTool(EditorTool tool)
{
    m_tool = tool;
    emit changed();
}

void EditorModel::setColorIndex(int index)
{
    // An out-of-range index is clamped rather than rejected, so the stored index always names an
    // ink.
    m_colorIndex = ink::clampedIndex(index);
    emit changed();
}

void EditorModel::setLabelText(const QString &text)
{
    m_labelText = text;
    emit changed();
}

void EditorModel::setDrag(QPointF start, QPointF current)
{
    m_dragStart = start;
    m_dragCurrent = current;
    emit changed();
}

void EditorModel::clearDrag()
{
    m_dragStart.reset();
    m_dragCurrent.reset();
    emit changed();
}

QSizeF EditorModel::fitted(QSizeF area) const
{
    const QSizeF pixels = pixelSize();
    if (!(pixels.width() > 0 && pixels.height() > 0))
        return QSizeF(0, 0);
    // The smaller ratio keeps both sides inside the area. A 2000×1000 image in an 800×600 area
    // scales by min(0.6, 0.4) = 0.4 to 800×400, and a small image is enlarged the same way.
    const double scale = std::min(area.height() / pixels.height(), area.width() / pixels.width());
    return QSizeF(pixels.width() * scale, pixels.height() * scale);
}

void EditorModel::append(Annotation::Kind kind, QPointF start, QPointF end, int number, const QString &text)
{
    // Every mark gets a fresh id and the current ink, whatever its kind.
    m_items.append(Annotation{QUuid::createUuid(), kind, start, end, m_colorIndex, number, text});
    // A new mark ends the redo history, so redo never puts marks back onto a list that has changed
    // since.
    m_undone.clear();
    emit changed();
}

void EditorModel::finishDrag(QPointF start, QPointF end, QSizeF fitted)
{
    // With a zero or unknown fit, normalising would divide by zero, so the drag is ignored.
    if (!(fitted.width() > 0 && fitted.height() > 0))
        return;
    if (!m_tool.mark) {
        const QRectF area = between(normalised(start, fitted), normalised(end, fitted));
        if (!(area.width() > kTextDragMinimum && area.height() > kTextDragMinimum))
            return;
        QStringList texts;
        for (const TextBlock &block : m_blocks) {
            // Any overlap counts, so a line only partly inside the box is copied whole; lines are
            // joined in block order.
            if (showsText(block) && block.rect.intersects(area))
                texts.append(block.text);
        }
        // Even an empty join goes through copy, so the note can report that there was no text.
        copy(texts.join(QLatin1Char('\n')));
        return;
    }
    const Annotation::Kind kind = *m_tool.mark;
    // Steps and labels are placed only by click; a drag with these tools adds nothing.
    if (kind == Annotation::Kind::step || kind == Annotation::Kind::label)
        return;
    const QPointF p = normalised(start, fitted), q = normalised(end, fitted);
    if (kind != Annotation::Kind::arrow) {
        const QRectF area = between(p, q);
        if (area.width() < kMarkMinimum || area.height() < kMarkMinimum)
            return;
    }
    if (kind == Annotation::Kind::crop)
        m_items.removeIf([](const Annotation &mark) { return mark.kind == Annotation::Kind::crop; });
    append(kind, p, q, 0, QString());
}

void EditorModel::click(QPointF location, QSizeF fitted)
{
    // The Text tool and a zero fit do nothing here; only steps and labels are placed by click.
    if (!m_tool.mark || !(fitted.width() > 0 && fitted.height() > 0))
        return;
    const QPointF p = normalised(location, fitted);
    if (*m_tool.mark == Annotation::Kind::step) {
        // The number is one more than the steps present: with steps 1 and 2 placed, the next is 3,
        // and after undoing step 2 the next is 2 again.
        const auto steps = std::count_if(m_items.cbegin(), m_items.cend(),
                                         [](const Annotation &mark) { return mark.kind == Annotation::Kind::step; });
        append(Annotation::Kind::step, p, p, int(steps) + 1, QString());
    } else if (*m_tool.mark == Annotation::Kind::label) {
        // A label of only spaces places nothing.
        if (m_labelText.trimmed().isEmpty())
            return;
        append(Annotation::Kind::label, p, p, 0, m_labelText);
    }
}

std::optional<qsizetype> EditorModel::blockAt(QPointF location, QSizeF fitted) const
{
    // Blocks are stored as fractions, so each is scaled to points before the hit test. The scaled
    // rectangle starts at (0, 0), so the location must be relative to the image's top-left corner.
    const auto under = [&](qsizetype i) {
        const QRectF &r = m_blocks[i].rect;
        const QRectF shown(r.x() * fitted.width(), r.y() * fitted.height(), r.width() * fitted.width(),
                           r.height() * fitted.height());
        return shown.contains(location);
    };
    // A line of text wins over a blank block around it; a blank block alone
    // is still found, so that the click can say there is no text.
    std::optional<qsizetype> blank;
    // Searched from the end, so among overlapping blocks the later one wins.
    for (qsizetype i = m_blocks.size() - 1; i >= 0; --i) {
        if (!under(i))
            continue;
        if (showsText(m_blocks[i]))
            return i;
        // Only the first blank hit is kept, and it is returned only when no block with text lies
        // under the point.
        if (!blank)
            blank = i;
    }
    return blank;
}

bool EditorModel::isBlank(const TextBlock &block)
{
    return !showsText(block);
}

void EditorModel::copy(const QString &text)
{
    // Text with no visible characters sets the note and leaves the clipboard alone.
    if (!ocr::hasVisibleText(text)) {
        m_note = QStringLiteral("No text there");
    } else {
        // With no clipboard hook set, the note still reports the text as copied.
        if (putOnClipboard)
            putOnClipboard(text);
        // Counts graphemes, so an emoji made of several code units counts as one character.
        m_note = QStringLiteral("Copied %1 characters").arg(shot_text::graphemeCount(text));
    }
    emit changed();
}

void EditorModel::coverSensitive(const std::function<QStringList(const QString &)> &matches)
{
    QStringList texts;
    for (const TextBlock &block : m_blocks)
        texts.append(block.text);
    // Each block starts in the joined text at the sum of the earlier lengths plus one for each
    // newline; the mapping below relies on this.
    const QString joined = texts.join(QLatin1Char('\n'));
    const QStringList found = matches ? matches(joined) : QStringList();
    if (found.isEmpty())
        return;
    // A secret wrapped over lines (a token in a chat bubble) is found in the
    // joined text only, and every line it runs on holds a piece of it.
    QList<bool> wrapped(m_blocks.size(), false);
    for (const QString &match : found) {
        // Matches within one line are caught by the per-line test below; only matches that cross a
        // newline need their positions mapped.
        if (!match.contains(QLatin1Char('\n')))
            continue;
        // Steps one character past each start, so overlapping occurrences are found too.
        for (qsizetype at = joined.indexOf(match); at >= 0; at = joined.indexOf(match, at + 1)) {
            qsizetype start = 0;
            for (qsizetype i = 0; i < m_blocks.size(); ++i) {
                const qsizetype end = start + m_blocks[i].text.size();
                // Half-open overlap of the match with the block. With lines "ab" and "cd", joined
                // as "ab\ncd", the match "b\nc" at 1 runs to 4, so it overlaps block 0 [0, 2) and
                // block 1 [3, 5).
                if (start < at + match.size() && at < end)
                    wrapped[i] = true;
                // Steps over the newline that joins this block to the next.
                start = end + 1;
            }
        }
    }
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        const TextBlock &block = m_blocks[i];
        // Blank blocks are never barred, even when a wrapped match touched them.
        if (!showsText(block))
            continue;
        const bool secret = wrapped[i] || std::any_of(found.cbegin(), found.cend(), [&](const QString &match) {
            // Empty matches are ignored, because every string contains the empty string.
            return !match.isEmpty() && block.text.contains(match);
        });
        if (secret)
            addRedaction(block.rect);
    }
}

void EditorModel::coverAllText()
{
    for (const TextBlock &block : m_blocks) {
        if (showsText(block))
            addRedaction(block.rect);
    }
}

void EditorModel::addRedaction(const QRectF &normalisedRect)
{
    // normalized() turns a negative width or height positive, so the stored corners run from
    // top-left to bottom-right.
    const QRectF r = normalisedRect.normalized();
    // Cover bars use the fixed cover ink, not the ink the user has chosen.
    const Annotation bar{QUuid::createUuid(), Annotation::Kind::redact, r.topLeft(), r.bottomRight(), kCoverInk, 0,
                         QString()};
    // Compared as both are built from their corners, exactly: a bar the user
    // dragged over a line is another bar.
    const QRectF wanted = bar.rect();
    const bool covered = std::any_of(m_items.cbegin(), m_items.cend(), [&](const Annotation &mark) {
        if (mark.kind != Annotation::Kind::redact)
            return false;
        const QRectF other = mark.rect();
        return other.x() == wanted.x() && other.y() == wanted.y() && other.width() == wanted.width()
            && other.height() == wanted.height();
    });
    // Running a cover command a second time adds nothing and leaves the redo history intact.
    if (covered)
        return;
    m_items.append(bar);
    m_undone.clear();
    emit changed();
}

void EditorModel::undo()
{
    if (m_items.isEmpty())
        return;
    // The taken mark goes to the end of the undone list, so redo restores the most recently undone
    // mark first.
    m_undone.append(m_items.takeLast());
    emit changed();
}

void EditorModel::redo()
{
    if (m_undone.isEmpty())
        return;
    m_items.append(m_undone.takeLast());
    emit changed();
}

void EditorModel::clear()
{
    m_items.clear();
    m_undone.clear();
    emit changed();
}

QString EditorModel::countText() const
{
    const qsizetype n = m_items.size();
    return QString::number(n) + (n == 1 ? QStringLiteral(" mark") : QStringLiteral(" marks"));
}

QString EditorModel::suffixFor(const QList<Annotation> &items)
{
    // all_of is true for an empty list, so a copy with no marks is called "redacted".
    const bool onlyCovers = std::all_of(items.cbegin(), items.cend(), [](const Annotation &mark) {
        return mark.kind == Annotation::Kind::redact || mark.kind == Annotation::Kind::blur;
    });
    return onlyCovers ? QStringLiteral("redacted") : QStringLiteral("edited");
}
