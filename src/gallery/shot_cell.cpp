/*
 * Sizes and paints the gallery grid's cells and section headers, and turns clicks on cells into
 * selection changes in the Store. Each cell is a rounded tile with the thumbnail, then a name line
 * and a detail line with an app icon or symbol. While a search runs, two lines of highlighted
 * excerpt follow. ShotCellDelegate paints each cell into an offscreen image, kept with the
 * CellState it was painted for. It reuses that image while the state holds, and repaints only the
 * tile when the thumbnail, its smoothness or the selection changes. It also keeps smoothly scaled
 * tile pixmaps, one pair of frame pixmaps and each shot's detail label and icon.
 */
#include "gallery/shot_cell.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

#include "core/shown_text.h"
#include "core/app_icons.h"
#include "core/content_group.h"
#include "core/settings.h"
#include "gallery/gallery_colors.h"
#include "gallery/gallery_model.h"
#include "gallery/thumb.h"
#include "gallery/thumb_cache.h"
#include "gallery/thumb_loader.h"
#include "platform/date_formatter.h"
#include "platform/image_pool.h"
#include "platform/symbols.h"
#include "store/store.h"

namespace shot_cell {

namespace {
constexpr int lineGap = 5;
constexpr double tileRadius = 6;
constexpr int tileInset = 3;
constexpr int headerPadding = 6;
// Sections stand 18 apart, of which the grid's row spacing gives 14.
constexpr int sectionExtra = 4;
} // namespace

int tileHeight(double thumbSize)
{
    // The tile is two-thirds as tall as wide: a thumbSize of 150 gives lround(99.0) = 99.
    return int(std::lround(thumbSize * 0.66));
}

namespace {
// The distance between the excerpt's lines: a font with a negative leading
// has a line spacing smaller than its lines, whose bottoms would be cut.
int excerptLinePitch(const QFontMetrics &metrics)
{
    return std::max(metrics.height(), metrics.lineSpacing());
}
} // namespace

QList<Run> highlighted(const QString &snippet)
{
    // Splits a search snippet into runs: U+0002 starts bold text and U+0003 ends it, and neither
    // is kept. For example "a ", U+0002, "cat", U+0003, two spaces, "sat" gives "a " plain, "cat"
    // bold and " sat" plain.
    QList<Run> runs;
    QString buffer;
    bool strong = false;
    const auto flush = [&] {
        if (!buffer.isEmpty())
            runs.append(Run{buffer, strong});
        buffer.clear();
    };
    for (QChar c : snippet) {
        if (c == QChar(0x0002)) {
            flush();
            strong = true;
        } else if (c == QChar(0x0003)) {
            flush();
            strong = false;
        } else if (c.isSpace()) {
            // Recognised text breaks lines and indents: in two lines of
            // excerpt a run of white space is one space, and none leads.
            const bool afterText = !buffer.isEmpty() ? !buffer.back().isSpace()
                                                     : !runs.isEmpty() && !runs.back().text.back().isSpace();
            // A flush never stores an empty run, so the last run always has a character for
            // back(). Checking it keeps a space right after a marker from being doubled.
            if (afterText)
                buffer.append(QLatin1Char(' '));
        } else {
            buffer.append(c);
        }
    }
    flush();
    return runs;
}

// Control toggles the shot alone. Shift with a selection adds the range up to the shot. Any other
// click selects only this shot.
void click(Store &store, const Shot &shot, Qt::KeyboardModifiers modifiers)
{
    QSet<qint64> selection = store.selection();
    if (modifiers & Qt::ControlModifier) {
        if (!selection.remove(shot.id))
            selection.insert(shot.id);
        store.setSelection(selection);
        return;
    }
    if ((modifiers & Qt::ShiftModifier) && !selection.isEmpty()) {
        // The anchor is the smallest id in the selection, not the shot clicked last.
        const qint64 anchor = *std::min_element(selection.cbegin(), selection.cend());
        // The range runs over what the grid shows, in the order it shows it.
        const ShotList &order = store.ordered();
        qsizetype from = -1, to = -1;
        // The scan stops once both are found. If either is missing from the ordered list, the
        // selection stays as it was.
        for (qsizetype i = 0; i < order.size() && (from < 0 || to < 0); ++i) {
            if (order[i].id == anchor)
                from = i;
            if (order[i].id == shot.id)
                to = i;
        }
        if (from < 0 || to < 0)
            return;
        // Anchor at index 7 and click at index 3 add indices 3 to 7. Shots selected outside that
        // range stay selected.
        for (qsizetype i = std::min(from, to); i <= std::max(from, to); ++i)
            selection.insert(order[i].id);
        store.setSelection(selection);
        return;
    }
    store.setSelection({shot.id});
}

// The caption is nine-tenths of the base size, the second caption eight-tenths, and the headline
// is the base in bold: a 10-point base gives 9 and 8 points.
QFont captionFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.9);
    return font;
}

QFont caption2Font(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.8);
    return font;
}

QFont headlineFont(const QFont &base)
{
    QFont font = base;
    font.setBold(true);
    return font;
}

namespace {
QString labelOf(const Shot &shot, const ContentGroup &group)
{
    // A shot of unknown content group is labelled with its local date and time through the
    // formatter's none and short styles. Any other shot shows its group's title.
    if (group.kind == ContentGroup::Kind::unknown)
        return date_formatter::format(dateTimeOf(shot.date).toLocalTime(), date_formatter::Style::none,
                                      date_formatter::Style::shortStyle);
    return group.title;
}
} // namespace

QString detailLabel(const Shot &shot, bool protectedShot)
{
    // A protected shot's label shows neither its group nor its date.
    if (protectedShot)
        return QStringLiteral("Locked");
    return labelOf(shot, ContentGroup::forShot(shot));
}

} // namespace shot_cell

using namespace shot_cell;

ShotCellDelegate::ShotCellDelegate(Store &store, GalleryModel &model, ThumbLoader &loader, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_store(store)
    , m_model(model)
    , m_loader(loader)
{
    // Cell and header heights follow from these three fonts, so setBaseFont must run before any
    // size is asked for.
    setBaseFont(QApplication::font());
}

void ShotCellDelegate::setBaseFont(const QFont &font)
{
    m_caption = captionFont(font);
    m_caption2 = caption2Font(font);
    m_headline = headlineFont(font);
}

int ShotCellDelegate::cellHeight() const
{
    const double thumbSize = m_store.settings().thumbSize();
    // With thumbSize 150 and line heights of 14 and 12, this is 99 + 5 + 14 + 5 + 12 = 135. A
    // search adds 1 + 2 × 12, giving 160.
    int height = tileHeight(thumbSize) + lineGap + QFontMetrics(m_caption).height() + lineGap
                 + QFontMetrics(m_caption2).height();
    // While a search runs every cell keeps room for two lines of excerpt, so
    // that sizes never need the excerpts themselves (fetched only when painted).
    if (!(m_store.snippets() == SearchSnippets()))
        height += 1 + 2 * excerptLinePitch(QFontMetrics(m_caption2));
    return height;
}

int ShotCellDelegate::headerHeight() const
{
    // sectionExtra lies above the bar, which paintHeader leaves unfilled, and headerPadding lies
    // on each side of the headline.
    return sectionExtra + headerPadding * 2 + QFontMetrics(m_headline).height();
}

QSize ShotCellDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Headers take the recorded m_headerWidth, at least 1, so a header never has an empty size.
    if (m_model.isHeader(index.row()))
        return QSize(std::max(1, m_headerWidth), headerHeight());
    // A cell is thumbSize wide, rounded to whole pixels.
    return QSize(int(std::lround(m_store.settings().thumbSize())), cellHeight());
}

QRect ShotCellDelegate::tileRect(const QRect &cell) const
{
    const double thumbSize = m_store.settings().thumbSize();
    return QRect(cell.topLeft(), QSize(int(std::lround(thumbSize)), tileHeight(thumbSize)));
}

void ShotCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int row = index.row();
    if (m_model.isHeader(row)) {
        paintHeader(painter, option, m_model.titleAt(row));
        return;
    }
    const Shot *shot = m_model.shotAt(row);
    if (!shot)
        return;
    CellState state;
    state.size = option.rect.size();
    // Kept cell images are made at the device's pixel ratio, so a change of ratio gives another
    // state.
    state.pixelRatio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The color group is put in the top bits of the palette's key, so one palette's active and
    // inactive looks give different states.
    state.palette = option.palette.cacheKey() ^ (qint64(option.palette.currentColorGroup()) << 60);
    state.selected = m_store.selection().contains(shot->id);
    state.protectedShot = m_store.isProtected(*shot);
    // A protected shot never reads its thumbnail. A null image has cacheKey 0, which below means
    // no thumbnail yet.
    const QImage image = state.protectedShot ? QImage() : m_loader.cache().image(shot->path);
    state.image = image.cacheKey();
    state.snippets = m_store.snippets();

    // m_cells holds, per shot id, the last image painted and the state it was painted for.
    Cell *kept = m_cells.find(shot->id);
    if (kept && sameBesidesTile(kept->state, state)) {
        const CellState &was = kept->state;
        // A tile scaled quickly while scrolling is scaled smoothly once the view rests.
        if (was.selected == state.selected && was.image == state.image
            && (was.smooth || m_scrolling || was.image == 0)) {
            painter->drawImage(option.rect.topLeft(), kept->image);
            return;
        }
        // The thumbnail came in, is smoothed or the selection changed: the
        // text stays as it was, not laid out again.
        QImage painted = std::move(kept->image);
        {
            QPainter cellPainter(&painted);
            cellPainter.setRenderHint(QPainter::Antialiasing);
            const QRect tile = tileRect(QRect(QPoint(0, 0), state.size));
            // The base color goes down first: the frame pixmap is transparent outside its rounded
            // corners, and the old tile would show through.
            cellPainter.fillRect(tile, option.palette.color(QPalette::Base));
            paintTile(&cellPainter, option.palette, tile, *shot, image, state);
        }
        painter->drawImage(option.rect.topLeft(), painted);
        *kept = Cell{state, painted};
        return;
    }
    // The view's background, so that the copy is a plain one.
    const QColor background = option.palette.color(QPalette::Base);
    // A cell of thumbSize 150 and height 160 at ratio 2 is 300×320 pixels. An opaque background
    // allows RGB32, while a translucent one needs premultiplied alpha.
    QImage painted = m_cellImages.make(state.size * state.pixelRatio, background.alpha() == 255
                                                                           ? QImage::Format_RGB32
                                                                           : QImage::Format_ARGB32_Premultiplied);
    painted.setDevicePixelRatio(state.pixelRatio);
    painted.fill(background);
    {
        QPainter cellPainter(&painted);
        QStyleOptionViewItem local(option);
        local.rect = QRect(QPoint(0, 0), state.size);
        paintShot(&cellPainter, local, *shot, image, state);
    }
    painter->drawImage(option.rect.topLeft(), painted);
    // A cell painted again keeps its place in line.
    m_cells.insert(shot->id, Cell{state, painted});
}

void ShotCellDelegate::paintHeader(QPainter *painter, const QStyleOptionViewItem &option, const QString &title) const
{
    // The bar runs under the whole width, whatever the grid's padding.
    const QRect bar(0, option.rect.top() + sectionExtra, std::max(option.rect.right() + 16, m_headerWidth + 32),
                    option.rect.height() - sectionExtra);
    painter->fillRect(bar, option.palette.color(QPalette::Window));
    painter->setFont(m_headline);
    painter->setPen(option.palette.color(QPalette::WindowText));
    painter->drawText(bar.adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
}

const QPixmap *ShotCellDelegate::smoothTile(const QString &path, const QImage &image, const QSize &size) const
{
    // Smooth copies are found by path. Null comes back only while scrolling with no copy kept, and
    // the caller then draws a quick scale.
    if (const QPixmap *kept = m_scaled.find(path))
        return kept;
    // While scrolling, the cell draws the image with a quick scale straight
    // away; once the view rests it gets a smooth one, kept for the next frames.
    if (m_scrolling)
        return nullptr;
    // Fitted within the inner area at its aspect ratio: a 1600×900 image in a 144×93 area becomes
    // 144×81.
    const QImage smooth = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return &m_scaled.insert(path, QPixmap::fromImage(smooth));
}

QSize ShotCellDelegate::imageArea() const
{
    // Depends only on thumbSize: 150 gives a 150×99 tile and 144×93 inside its insets.
    return tileRect(QRect()).adjusted(tileInset, tileInset, -tileInset, -tileInset).size();
}

void ShotCellDelegate::keepScaled(const QString &path, const QImage &image, const QImage &fitted)
{
    // Only a copy of exactly the fitted size is kept, so paintTile can draw it without scaling.
    if (image.isNull() || fitted.isNull() || fitted.size() != image.size().scaled(imageArea(), Qt::KeepAspectRatio))
        return;
    m_scaled.insert(path, QPixmap::fromImage(fitted));
}

QPixmap ShotCellDelegate::tileFrame(const QSize &size, bool selected, const QPalette &palette, double pixelRatio) const
{
    const qint64 paletteKey = palette.cacheKey() ^ (qint64(palette.currentColorGroup()) << 60);
    // A single pair of frames is kept, and a change of size, pixel ratio or palette drops both.
    if (m_frame.size != size || m_frame.pixelRatio != pixelRatio || m_frame.palette != paletteKey)
        m_frame = Frame{size, pixelRatio, paletteKey, QPixmap(), QPixmap()};
    QPixmap &frame = selected ? m_frame.selected : m_frame.plain;
    if (!frame.isNull())
        return frame;
    frame = QPixmap(size * pixelRatio);
    frame.setDevicePixelRatio(pixelRatio);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(QPointF(0, 0), QSizeF(size));
    QPainterPath rounded;
    rounded.addRoundedRect(tile, tileRadius, tileRadius);
    painter.fillPath(rounded, gallery_colors::quaternaryFill(palette));
    // The border lies along the inside of the edge.
    const double width = selected ? 2.5 : 0.5;
    QPen border(selected ? gallery_colors::accent(palette) : gallery_colors::separator(palette), width);
    border.setJoinStyle(Qt::MiterJoin);
    border.setCapStyle(Qt::FlatCap);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(tile.adjusted(width / 2, width / 2, -width / 2, -width / 2), tileRadius - width / 2,
                            tileRadius - width / 2);
    return frame;
}

const ShotCellDelegate::Detail &ShotCellDelegate::detailOf(const Shot &shot) const
{
    auto it = m_details.constFind(shot.id);
    if (it != m_details.constEnd())
        return *it;
    // Bounded by what a few screens show; refilled as the view scrolls.
    if (m_details.size() > 4000)
        m_details.clear();
    Detail detail;
    const ContentGroup group = ContentGroup::forShot(shot);
    // Only app groups get an icon, and paintShot falls back to the shot's symbol for the rest.
    if (group.kind == ContentGroup::Kind::app)
        detail.icon = app_icons::icon(group.title, group.bundleID);
    detail.label = labelOf(shot, group);
    return *m_details.insert(shot.id, detail);
}

void ShotCellDelegate::paintTile(QPainter *painter, const QPalette &palette, const QRect &tile, const Shot &shot,
                                 const QImage &image, CellState &state) const
{
    // The image is inset by half the corner radius: it stays inside the
    // rounded tile without a clip path (a clip path makes every image blit
    // slow) and clear of the border.
    painter->drawPixmap(tile.topLeft(), tileFrame(tile.size(), state.selected, palette, state.pixelRatio));
    const bool protectedShot = state.protectedShot;
    const QRect inner = tile.adjusted(tileInset, tileInset, -tileInset, -tileInset);
    painter->save();
    if (protectedShot) {
        Thumb::paint(*painter, inner, QImage(), true, palette);
    } else if (image.isNull()) {
        Thumb::paint(*painter, inner, QImage(), false, palette);
    } else {
        QSize fitted = image.size();
        fitted.scale(inner.size(), Qt::KeepAspectRatio);
        // Centred in the inner area, shifted one pixel right and down.
        const QRect target(inner.center() - QPoint(fitted.width() / 2, fitted.height() / 2) + QPoint(1, 1), fitted);
        if (const QPixmap *scaled = smoothTile(shot.path, image, inner.size())) {
            // Marks the state smooth, so that paint reuses this cell's image even while scrolling.
            state.smooth = true;
            // A copy of exactly the fitted size is drawn unscaled. Any other size is stretched to
            // the target.
            if (scaled->size() == fitted)
                painter->drawPixmap(target.topLeft(), *scaled);
            else
                painter->drawPixmap(target, *scaled);
        } else {
            // A plain scaled copy: edge antialiasing would take the slow,
            // general path for every pixel.
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter->drawImage(target, image);
        }
    }
    painter->restore();

    if (shot.favorite) {
        const int glyph = QFontMetrics(m_caption2).height() - 2;
        const int side = glyph + 8;
        // With a second caption 12 high the glyph is 10 and the circle 18, placed 5 from the
        // tile's top and right edges, with the star inset 4 inside it.
        const QRectF badge(tile.right() + 1 - 5 - side, tile.top() + 5, side, side);
        painter->setPen(Qt::NoPen);
        painter->setBrush(gallery_colors::withAlpha(palette.color(QPalette::Base), 0.75));
        painter->drawEllipse(badge);
        symbols::paint(*painter, QStringLiteral("star.fill"), badge.adjusted(4, 4, -4, -4), palette.color(QPalette::WindowText));
    }
}

void ShotCellDelegate::paintShot(QPainter *painter, const QStyleOptionViewItem &option, const Shot &shot,
                                 const QImage &image, CellState &state) const
{
    const QPalette &palette = option.palette;
    const bool protectedShot = state.protectedShot;
    const QRect cell = option.rect;
    const QRect tile = tileRect(cell);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintTile(painter, palette, tile, shot, image, state);

    const int left = cell.left();
    const int width = cell.width();
    int y = tile.bottom() + 1 + lineGap;
    const QFontMetrics caption(m_caption);
    painter->setFont(m_caption);
    painter->setPen(palette.color(QPalette::WindowText));
    // A protected shot never shows its own name.
    const QString name = protectedShot ? QStringLiteral("Sensitive screenshot") : shown_text::visible(shot.name);
    painter->drawText(QRect(left, y, width, caption.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      caption.elidedText(name, Qt::ElideMiddle, width));
    y += caption.height() + lineGap;

    const QFontMetrics caption2(m_caption2);
    const QColor secondary = gallery_colors::secondary(palette);
    const int icon = 12;
    // The 12-pixel icon is centred on the detail line's height.
    const QRect iconRect(left, y + (caption2.height() - icon) / 2, icon, icon);
    const Detail &known = detailOf(shot);
    if (!known.icon.isNull())
        known.icon.paint(painter, iconRect);
    else
        symbols::paint(*painter, shot.symbol(), iconRect, secondary);
    QString detail = protectedShot ? QStringLiteral("Locked") : known.label;
    // Unfiled shots get " · Inbox" appended, locked or not.
    if (!shot.filed)
        detail += QStringLiteral(" \u00B7 Inbox");
    painter->setFont(m_caption2);
    painter->setPen(secondary);
    const QRect detailRect(left + icon + 4, y, width - icon - 4, caption2.height());
    painter->drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter,
                      caption2.elidedText(detail, Qt::ElideRight, detailRect.width()));
    y += caption2.height();

    // Excerpts appear only during a search and never for protected shots.
    if (!protectedShot && !(state.snippets == SearchSnippets())) {
        const QString snippet = state.snippets.value(shot.id);
        if (!snippet.isEmpty()) {
            y += 1;
            QString text;
            QList<QTextLayout::FormatRange> formats;
            QTextCharFormat strong;
            strong.setFontWeight(QFont::Bold);
            strong.setForeground(palette.color(QPalette::WindowText));
            // Bold ranges are offsets into the joined text: "a " then bold "cat" gives a range
            // starting at 2 with length 3.
            for (const Run &run : highlighted(snippet)) {
                if (run.strong)
                    formats.append({int(text.size()), int(run.text.size()), strong});
                text += run.text;
            }
            QTextLayout layout(text, m_caption2);
            layout.setFormats(formats);
            QTextOption wrap;
            // A long word with no break point still wraps, at any character.
            wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(wrap);
            layout.beginLayout();
            const int pitch = excerptLinePitch(caption2);
            // At most two lines are laid out, one pitch apart, and any text beyond them is not
            // drawn.
            for (int n = 0; n < 2; ++n) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(width);
                line.setPosition(QPointF(0, n * pitch));
            }
            layout.endLayout();
            painter->setPen(secondary);
            // The clip keeps the excerpt within the two lines cellHeight reserved for it. The
            // painter's restore below lifts it.
            painter->setClipRect(QRect(left, y, width, 2 * pitch), Qt::IntersectClip);
            layout.draw(painter, QPointF(left, y));
        }
    }
    painter->restore();
}
