#include "platform/symbols.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QStandardPaths>

#include <cmath>

namespace {

// One line per symbol name the views use. Freedesktop standard names where one
// fits, Breeze's own names where the standard one is missing or would lose its
// shape when drawn in one colour; later names serve themes without the first.
const QHash<QString, QStringList> &table()
{
    static const QHash<QString, QStringList> names = {
        // Sidebar and filters
        {QStringLiteral("tray"), {QStringLiteral("mail-folder-inbox")}},
        {QStringLiteral("square.grid.2x2"), {QStringLiteral("view-grid")}},
        {QStringLiteral("clock"), {QStringLiteral("clock")}},
        {QStringLiteral("calendar"), {QStringLiteral("view-calendar")}},
        // The outline: the filled star is "star.fill", and the favourite
        // button shows which one the shot is by the difference.
        {QStringLiteral("star"), {QStringLiteral("rating-unrated"), QStringLiteral("non-starred-symbolic"),
                                  QStringLiteral(":/lumbrix/icons/star-outline.svg")}},
        {QStringLiteral("star.fill"), {QStringLiteral("rating"), QStringLiteral("starred")}},
        {QStringLiteral("exclamationmark.shield"), {QStringLiteral("security-medium"), QStringLiteral("dialog-warning")}},
        {QStringLiteral("tag"), {QStringLiteral("tag")}},
        {QStringLiteral("square.stack.3d.up"), {QStringLiteral("view-catalog")}},
        {QStringLiteral("bookmark"), {QStringLiteral("bookmarks")}},
        {QStringLiteral("square.on.square"), {QStringLiteral("edit-copy")}},
        {QStringLiteral("folder.badge.gearshape"), {QStringLiteral("project-development")}},
        {QStringLiteral("folder"), {QStringLiteral("folder")}},
        {QStringLiteral("questionmark.square"), {QStringLiteral("dialog-question")}},
        {QStringLiteral("receipt"), {QStringLiteral("view-financial-list")}},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), {QStringLiteral("code-context")}},
        {QStringLiteral("bubble.left.and.bubble.right"), {QStringLiteral("dialog-messages")}},
        {QStringLiteral("exclamationmark.triangle"), {QStringLiteral("dialog-warning")}},
        {QStringLiteral("ticket"), {QStringLiteral("view-task")}},
        {QStringLiteral("doc.text"), {QStringLiteral("text-x-generic")}},
        // Toolbar, header and inspector pane
        {QStringLiteral("sidebar.left"), {QStringLiteral("sidebar-expand-left")}},
        {QStringLiteral("sidebar.right"), {QStringLiteral("sidebar-expand-right")}},
        {QStringLiteral("rectangle.on.rectangle"), {QStringLiteral("view-preview")}},
        {QStringLiteral("ellipsis.circle"), {QStringLiteral("overflow-menu")}},
        {QStringLiteral("tray.and.arrow.down"), {QStringLiteral("archive-insert"), QStringLiteral("document-save")}},
        {QStringLiteral("trash"), {QStringLiteral("user-trash")}},
        {QStringLiteral("photo"), {QStringLiteral("photo"), QStringLiteral("image-x-generic")}},
        // Breeze's picture is a full-colour file icon: where the desktop's
        // theme has no symbolic one, ours is drawn.
        {QStringLiteral("photo.fill"), {QStringLiteral("image-x-generic-symbolic"), QStringLiteral(":/lumbrix/icons/photo-fill.svg")}},
        {QStringLiteral("photo.on.rectangle"), {QStringLiteral("viewimage"), QStringLiteral("image-x-generic")}},
        {QStringLiteral("square.dashed"), {QStringLiteral("select-rectangular")}},
        // Shots, cells and capture kinds
        {QStringLiteral("rectangle.dashed"), {QStringLiteral("select-rectangular")}},
        {QStringLiteral("macwindow"), {QStringLiteral("window"), QStringLiteral("window-new")}},
        {QStringLiteral("display"), {QStringLiteral("monitor"), QStringLiteral("video-display")}},
        {QStringLiteral("film"), {QStringLiteral("videoclip-amarok"), QStringLiteral("video-x-generic")}},
        {QStringLiteral("video"), {QStringLiteral("camera-video"), QStringLiteral("video-x-generic")}},
        {QStringLiteral("lock.fill"), {QStringLiteral("object-locked")}},
        {QStringLiteral("lock.shield"), {QStringLiteral("security-high")}},
        // Capture, the shelf, the tray window, quick find, recordings and the editor
        {QStringLiteral("camera.viewfinder"), {QStringLiteral("camera-photo")}},
        {QStringLiteral("record.circle"), {QStringLiteral("media-record")}},
        {QStringLiteral("stop.circle.fill"), {QStringLiteral("media-playback-stop")}},
        {QStringLiteral("xmark.circle.fill"), {QStringLiteral("window-close"), QStringLiteral("edit-clear")}},
        {QStringLiteral("power"), {QStringLiteral("system-shutdown"), QStringLiteral("application-exit")}},
        {QStringLiteral("magnifyingglass"), {QStringLiteral("edit-find"), QStringLiteral("system-search")}},
        {QStringLiteral("slider.horizontal.3"), {QStringLiteral("configure")}},
        {QStringLiteral("arrow.uturn.backward"), {QStringLiteral("edit-undo")}},
        {QStringLiteral("arrow.down.circle"), {QStringLiteral("download")}},
        {QStringLiteral("arrow.up.forward.app"), {QStringLiteral("document-open")}},
        {QStringLiteral("square.and.arrow.up"), {QStringLiteral("document-share"), QStringLiteral("document-send")}},
        {QStringLiteral("square.on.square.dashed"), {QStringLiteral("edit-select-all")}},
        {QStringLiteral("character.bubble"), {QStringLiteral("languages")}},
        {QStringLiteral("translate"), {QStringLiteral("languages")}},
        {QStringLiteral("text.viewfinder"), {QStringLiteral("edit-select-text"), QStringLiteral("edit-find")}},
        // Breeze's "checkmark" is an emblem on a filled square, which one
        // colour turns into a grey square.
        {QStringLiteral("checkmark.circle"), {QStringLiteral("emblem-ok-symbolic"), QStringLiteral("dialog-ok"),
                                              QStringLiteral(":/lumbrix/icons/checkmark-circle.svg")}},
        {QStringLiteral("minus.circle"), {QStringLiteral("list-remove")}},
        {QStringLiteral("pencil.tip.crop.circle"), {QStringLiteral("document-edit")}},
        {QStringLiteral("circle.fill"), {QStringLiteral("draw-circle")}},
        {QStringLiteral("circle.lefthalf.filled"), {QStringLiteral("contrast")}},
        {QStringLiteral("highlighter"), {QStringLiteral("draw-highlight")}},
        {QStringLiteral("textformat"), {QStringLiteral("draw-text"), QStringLiteral("insert-text")}},
        {QStringLiteral("crop"), {QStringLiteral("transform-crop")}},
        // No theme has a numbered circle, an empty box or a one-headed arrow
        // (the themes' rectangle is filled, their drawn arrow a resize
        // arrow): ours are bundled.
        {QStringLiteral("1.circle"), {QStringLiteral(":/lumbrix/icons/numbered-circle.svg")}},
        {QStringLiteral("rectangle"), {QStringLiteral(":/lumbrix/icons/box-outline.svg")}},
        {QStringLiteral("arrow.up.right"), {QStringLiteral(":/lumbrix/icons/arrow-mark.svg")}},
        {QStringLiteral("drop.halffull"), {QStringLiteral("blurfx"), QStringLiteral("blurimage")}},
        {QStringLiteral("rectangle.fill"), {QStringLiteral("gnumeric-object-rectangle"), QStringLiteral("draw-rectangle")}},
        // The inspector's found items and codes, its action grid and the pinned windows
        {QStringLiteral("link"), {QStringLiteral("link"), QStringLiteral("insert-link")}},
        {QStringLiteral("envelope"), {QStringLiteral("mail-message"), QStringLiteral("mail-unread")}},
        {QStringLiteral("phone"), {QStringLiteral("call-start"), QStringLiteral("phone")}},
        {QStringLiteral("map"), {QStringLiteral("map-flat"), QStringLiteral("map-globe")}},
        {QStringLiteral("qrcode"), {QStringLiteral("view-barcode-qr"), QStringLiteral("view-barcode")}},
        {QStringLiteral("pin"), {QStringLiteral("pin"), QStringLiteral("window-pin")}},
        {QStringLiteral("tablecells"), {QStringLiteral("table"), QStringLiteral("insert-table")}},
        {QStringLiteral("xmark"), {QStringLiteral("window-close"), QStringLiteral("dialog-close")}},
    };
    return names;
}

// Our own icons live in the program's resources.
bool isBundled(const QString &name)
{
    return name.startsWith(QLatin1String(":/"));
}

const QLatin1String symbolicSuffix("-symbolic");

// The sizes an icon made of pixmaps carries: the views' symbol sizes, and
// twice them for screens of two device pixels per pixel.
constexpr int drawnSides[] = {16, 20, 22, 24, 32, 40, 48, 64, 96};

// An icon drawn once at every size, so that it no longer depends on the
// theme it was looked up in.
QIcon drawn(const QIcon &source)
{
    QIcon icon;
    for (int side : drawnSides) {
        const QPixmap pixmap = source.pixmap(QSize(side, side));
        if (!pixmap.isNull())
            icon.addPixmap(pixmap);
    }
    return icon;
}

// The picture's shape filled with one colour.
QImage inColour(const QImage &picture, const QColor &colour)
{
    QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull()) {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    return image;
}

// An icon drawn in one colour at each size it is shown at, when that size is
// first asked for. Drawing every size of every symbol up front parsed each
// picture nine times, tens of milliseconds before the window's first paint.
// A selected row's symbol is drawn in the selected text's colour, as its
// title is; other modes than Normal and Selected (a disabled button's) are
// made from the coloured shape as Qt makes them from any picture.
class TintedIconEngine final : public QIconEngine
{
public:
    TintedIconEngine(QIcon source, QColor colour, QColor selectedColour)
        : m_source(std::move(source)), m_colour(colour), m_selectedColour(selectedColour)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        if (size.isEmpty())
            return QPixmap();
        const quint64 key = (quint64(quint32(size.width())) << 32) | (quint64(quint16(size.height())) << 16)
                            | (quint64(mode) << 8) | quint64(state);
        if (const auto it = m_drawn.constFind(key); it != m_drawn.constEnd())
            return *it;
        const bool selected = mode == QIcon::Selected;
        QImage image = inColour(m_source.pixmap(size, 1.0, QIcon::Normal, state).toImage(),
                                selected ? m_selectedColour : m_colour);
        QPixmap shape;
        if (!image.isNull()) {
            shape = QPixmap::fromImage(std::move(image));
            if (mode != QIcon::Normal && !selected) {
                QIcon plain;
                plain.addPixmap(shape, QIcon::Normal, state);
                shape = plain.pixmap(size, 1.0, mode, state);
            }
        }
        m_drawn.insert(key, shape);
        return shape;
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_source.actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return m_source.availableSizes(mode, state);
    }

    bool isNull() override { return m_source.isNull(); }
    QString key() const override { return QStringLiteral("lumbrix-tinted"); }
    QIconEngine *clone() const override { return new TintedIconEngine(m_source, m_colour, m_selectedColour); }

private:
    QIcon m_source;
    QColor m_colour;
    QColor m_selectedColour;
    QHash<quint64, QPixmap> m_drawn;
};

// The colour of symbols drawn in one colour: the palette's text colour, in
// the light and the dark palette alike.
QColor symbolColour()
{
    return QGuiApplication::palette().color(QPalette::WindowText);
}

// The colour of a selected row's symbol: its title's.
QColor selectedSymbolColour()
{
    return QGuiApplication::palette().color(QPalette::HighlightedText);
}

QIcon tinted(const QIcon &source)
{
    return source.isNull() ? QIcon() : QIcon(new TintedIconEngine(source, symbolColour(), selectedSymbolColour()));
}

// The fallback theme's own icon of a name. Qt looks a name up in the
// desktop's theme first, where it may be a full-colour picture (Adwaita keeps
// its old ones so), which one colour fills into a blank shape: the lookup is
// made with the fallback theme as the theme for the moment, and drawn then,
// since a theme icon looks its name up again each time it is drawn.
QIcon fallbackThemeIcon(const QString &name)
{
    const QString desktop = QIcon::themeName();
    const QString fallback = QIcon::fallbackThemeName();
    if (fallback.isEmpty() || desktop == fallback)
        return QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : QIcon();
    QIcon::setThemeName(fallback);
    const QIcon icon = QIcon::hasThemeIcon(name) ? drawn(QIcon::fromTheme(name)) : QIcon();
    QIcon::setThemeName(desktop);
    return icon;
}

// What tells icons loaded under one pair of themes from those of another.
QString themesKey()
{
    return QIcon::themeName() + QLatin1Char(':') + QIcon::fallbackThemeName() + QLatin1Char(':');
}

struct Loaded {
    QString name;
    QIcon icon;
};

// The icon one name of the table stands for, and the icon name it was found
// under; null where none is installed. A theme's "-symbolic" icons are drawn
// to be shown in the text's colour (GTK colours them as it draws them; Qt
// shows a file's own grey): the desktop's theme gives those. Names without
// one come from the fallback theme, whose icons the table's names were chosen
// for; Breeze draws some of those with a part in its accent colour (a table's
// header cell), which beside the desktop's symbols stood out as the one
// coloured icon: every symbol is drawn in the text's colour.
Loaded loadName(const QString &name)
{
    if (isBundled(name))
        return {name, tinted(QIcon(name))};
    const QString symbolic = name.endsWith(symbolicSuffix) ? name : name + symbolicSuffix;
    if (QIcon::hasThemeIcon(symbolic))
        return {symbolic, tinted(QIcon::fromTheme(symbolic))};
    return {name, name == symbolic ? QIcon() : tinted(fallbackThemeIcon(name))};
}

// Looking a name up in the themes' folders and drawing it takes longer than a
// frame, and views ask again for every row they show: each symbol is loaded
// once per theme and text colour.
QHash<QString, Loaded> &loaded()
{
    static QHash<QString, Loaded> icons;
    return icons;
}

const Loaded &load(const QString &symbol)
{
    static const Loaded none;
    const auto row = table().constFind(symbol);
    if (row == table().constEnd())
        return none;
    const QString key = themesKey() + QString::number(symbolColour().rgba(), 16) + QLatin1Char(':')
                        + QString::number(selectedSymbolColour().rgba(), 16) + QLatin1Char(':') + symbol;
    auto it = loaded().find(key);
    if (it != loaded().end())
        return *it;
    Loaded found{row->constFirst(), QIcon()};
    for (const QString &name : *row) {
        Loaded candidate = loadName(name);
        if (!candidate.icon.isNull()) {
            found = std::move(candidate);
            break;
        }
    }
    return *loaded().insert(key, std::move(found));
}

} // namespace

namespace symbols {

QString themeName(const QString &symbol)
{
    return load(symbol).name;
}

QIcon icon(const QString &symbol)
{
    return load(symbol).icon;
}

QPixmap pixmap(const QString &symbol, int size, const QColor &color, qreal devicePixelRatio)
{
    if (size <= 0)
        return QPixmap();
    // Views paint their symbols on every frame: the shapes are made once per
    // symbol, size and colour.
    const QString key = QStringLiteral("lumbrix-symbol:%1%2:%3:%4:%5")
                            .arg(themesKey(), symbol)
                            .arg(size)
                            .arg(color.rgba(), 0, 16)
                            .arg(devicePixelRatio);
    QPixmap shape;
    if (QPixmapCache::find(key, &shape))
        return shape;
    const QIcon source = icon(symbol);
    if (source.isNull())
        return QPixmap();
    QImage image = inColour(source.pixmap(QSize(size, size), devicePixelRatio).toImage(), color);
    if (image.isNull())
        return QPixmap();
    shape = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, shape);
    return shape;
}

void paint(QPainter &painter, const QString &symbol, const QRectF &box, const QColor &color)
{
    const double side = std::min(box.width(), box.height());
    if (side <= 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap shape = pixmap(symbol, int(std::lround(side)), color, ratio);
    if (shape.isNull())
        return;
    const QSizeF drawn = shape.deviceIndependentSize();
    painter.drawPixmap(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), shape,
                       QRectF(shape.rect()));
}

QStringList knownSymbols()
{
    QStringList all = table().keys();
    all.sort();
    return all;
}

void installFallbackTheme(const QPalette &palette)
{
    const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
    const QString theme = dark ? QStringLiteral("breeze-dark") : QStringLiteral("breeze");
    QIcon::setFallbackThemeName(theme);
    // Platforms without a desktop (offscreen) give no search path at all.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                           QStandardPaths::LocateDirectory)) {
        if (!paths.contains(folder))
            paths << folder;
    }
    QIcon::setThemeSearchPaths(paths);
    loaded().clear();
    // Without a desktop theme Qt looks nowhere, not even in the fallback.
    static bool themeIsOurs = false;
    if (QIcon::themeName().isEmpty() || themeIsOurs) {
        QIcon::setThemeName(theme);
        themeIsOurs = true;
    }
}

} // namespace symbols
