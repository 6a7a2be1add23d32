#include "platform/tesseract_engine.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "core/sensitive.h"
#include "platform/dark_backgrounds.h"
#include "support/event_wait.h"
#include "support/soft_shadow.h"

namespace {

using namespace std::chrono_literals;

QImage words(const QString &text)
{
    QImage image(520, 90, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(20, 55, text);
    return image;
}

// A terminal: lines of a small monospace font in a window of one shade on a plain desktop of the
// other, the text `inset` pixels from the window's left edge.
struct Terminal {
    const char *what;
    bool lightWindow;
    int inset;
    QRect window;
};

const char *const kTerminalLines[] = {"Password: hunter2", "Docs at https://example.org/setup",
                                      "Meeting on Tuesday at 10:00", "deploy@build-server:~$ ls -l"};

QImage paint(const Terminal &terminal)
{
    QImage image(760, 260, QImage::Format_RGB32);
    image.fill(terminal.lightWindow ? QColor(0x14, 0x16, 0x1c) : QColor(0xf0, 0xf0, 0xf0));
    QPainter painter(&image);
    painter.fillRect(terminal.window, terminal.lightWindow ? QColor(Qt::white) : QColor(0x10, 0x10, 0x10));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(terminal.lightWindow ? QColor(Qt::black) : QColor(0xe0, 0xe0, 0xe0));
    const QFontMetrics metrics(font);
    int baseline = terminal.window.top() + 4 + metrics.ascent();
    for (const char *line : kTerminalLines) {
        painter.drawText(terminal.window.left() + terminal.inset, baseline, QString::fromLatin1(line));
        baseline += metrics.lineSpacing() + 1;
    }
    return image;
}

// The pixels of `grey` that are not `expected(x, y)`: how many, and the rectangle round them.
struct Mismatches {
    int count = 0;
    QRect within;

    std::string where() const
    {
        return QStringLiteral("within %1,%2 %3x%4")
            .arg(within.x())
            .arg(within.y())
            .arg(within.width())
            .arg(within.height())
            .toStdString();
    }
};

template<typename Expected>
Mismatches mismatches(const QImage &grey, Expected expected)
{
    Mismatches found;
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) {
            if (grey.constScanLine(y)[x] != expected(x, y)) {
                ++found.count;
                found.within |= QRect(x, y, 1, 1);
            }
        }
    }
    return found;
}

const Terminal kTerminals[] = {
    {"light on dark, text at the edge", true, 0, QRect(100, 40, 560, 180)},
    {"light on dark, text 2 pixels in", true, 2, QRect(100, 40, 560, 180)},
    {"light on dark, text 10 pixels in", true, 10, QRect(100, 40, 560, 180)},
    {"dark on light, text at the edge", false, 0, QRect(100, 40, 560, 180)},
    {"dark on light, text 2 pixels in", false, 2, QRect(100, 40, 560, 180)},
    {"dark on light, text 10 pixels in", false, 10, QRect(100, 40, 560, 180)},
    {"light window at the image's corner", true, 2, QRect(0, 0, 560, 180)},
    {"dark window at the image's corner", false, 2, QRect(0, 0, 560, 180)},
};

// Lines of text of any size on a plain background, each with where it was drawn.
struct Printed {
    const char *text;
    int pixels;
    bool bold;
};

struct LargeTextShot {
    const char *what;
    QSize size;
    QColor background, ink;
    std::vector<Printed> lines;
};

QImage paint(const LargeTextShot &shot, QList<QRect> &drawn)
{
    QImage image(shot.size, QImage::Format_RGB32);
    image.fill(shot.background);
    QPainter painter(&image);
    painter.setPen(shot.ink);
    int top = 40;
    for (const Printed &line : shot.lines) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(line.pixels);
        font.setBold(line.bold);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const QPoint baseline(60, top + metrics.ascent());
        painter.drawText(baseline, QString::fromLatin1(line.text));
        drawn.append(metrics.tightBoundingRect(QString::fromLatin1(line.text)).translated(baseline));
        top += metrics.height() + line.pixels / 3;
    }
    return image;
}

std::string where(const QRectF &box)
{
    return QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height()).toStdString();
}

const QColor kWhite(0xff, 0xff, 0xff), kInk(0x1d, 0x1d, 0x1f), kDarkGrey(0x1e, 0x1e, 0x1e), kLightInk(0xe8, 0xe8, 0xea);

const LargeTextShot kLargeTextShots[] = {
    {"60 px bold, light on dark", QSize(1000, 260), kDarkGrey, kLightInk, {{"Quarterly Revenue", 60, true}}},
    {"80 px, light on dark", QSize(1100, 340), kDarkGrey, kLightInk,
     {{"Quarterly Revenue", 80, false}, {"Account 4417 Berlin", 80, false}}},
    {"120 px, dark on light", QSize(1600, 440), kWhite, kInk,
     {{"Quarterly Revenue", 120, false}, {"Account 4417 Berlin", 120, false}}},
    {"160 px, light on dark", QSize(1920, 560), kDarkGrey, kLightInk,
     {{"Quarterly Revenue", 160, false}, {"Account 4417 Berlin", 160, false}}},
    {"200 px bold, dark on light", QSize(1920, 320), kWhite, kInk, {{"Berlin 4417", 200, true}}},
    {"headings over a small line, dark on light", QSize(1500, 520), kWhite, kInk,
     {{"Welcome Back", 150, true}, {"Monthly Summary", 90, false},
      {"Last updated on Tuesday at 10:00 by the finance team", 14, false}}},
    {"a slide, white on blue", QSize(1920, 1080), QColor(0x1f, 0x4e, 0x9c), kWhite,
     {{"Roadmap for Spring", 110, true}, {"Launch the mobile editor", 44, false},
      {"Double the support team", 44, false}, {"Open offices in Toronto", 44, false}}},
    {"a page at 200 % on a large screen, light on dark", QSize(2400, 900), kDarkGrey, kLightInk,
     {{"Release Notes 4.2", 96, true}, {"This release brings faster search and a new timeline.", 30, false},
      {"Upgrading from 4.1", 64, true}, {"Settings are carried over without any changes.", 30, false}}},
};

// How a caption stands out of a photo: a thin dark outline round its light letters, or a soft
// shadow under them (dark under light letters, light under dark ones).
enum class Setting { plain, outline, shadow };

// Text on colour: each item a line of text, drawn in `ink` on its own `fill` (a title bar, a
// button, a banner) or straight on the shot's background when it has none.
struct Item {
    const char *text;
    int pixels;
    QColor ink;
    QColor fill = QColor();
    bool bold = false;
    const char *family = "DejaVu Sans";
    Setting setting = Setting::plain;
};

struct ColourShot {
    std::string what;
    QSize size;
    QColor background;
    std::vector<Item> items;
    // Out-of-focus photo colours over the background, as under a caption: blurred noise of these.
    std::vector<QColor> photo = {};
    // A gradient from left to right between these two colours in place of the background.
    std::vector<QColor> gradient = {};
};

// Blurred noise of `colours` over the whole image, coarse and fine together.
void paintPhoto(QImage &image, const std::vector<QColor> &colours)
{
    std::mt19937 random(7);
    const auto noise = [&](QSize cells) {
        QImage small(cells, QImage::Format_RGB32);
        for (int y = 0; y < cells.height(); ++y)
            for (int x = 0; x < cells.width(); ++x)
                small.setPixelColor(x, y, colours[random() % colours.size()]);
        return small.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    QPainter painter(&image);
    painter.drawImage(0, 0, noise(QSize(8, 4)));
    painter.setOpacity(0.45);
    painter.drawImage(0, 0, noise(QSize(32, 12)));
}

void drawCaption(QPainter &painter, const QFont &font, QPoint at, const QString &text, const Item &item)
{
    if (item.setting == Setting::shadow)
        testing_support::paintSoftShadow(painter, font, at, text, qGray(item.ink.rgb()) > 128 ? Qt::black : Qt::white);
    if (item.setting == Setting::outline) {
        QPainterPath path;
        path.addText(at, font, text);
        painter.strokePath(path, QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.fillPath(path, item.ink);
        return;
    }
    painter.setPen(item.ink);
    painter.drawText(at, text);
}

QImage paint(const ColourShot &shot)
{
    QImage image(shot.size, QImage::Format_RGB32);
    image.fill(shot.background);
    if (!shot.photo.empty())
        paintPhoto(image, shot.photo);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!shot.gradient.empty()) {
        QLinearGradient gradient(0, 0, image.width(), 0);
        gradient.setColorAt(0, shot.gradient.front());
        gradient.setColorAt(1, shot.gradient.back());
        painter.fillRect(image.rect(), gradient);
    }
    int top = 30;
    for (const Item &item : shot.items) {
        QFont font(QString::fromLatin1(item.family));
        font.setPixelSize(item.pixels);
        font.setBold(item.bold);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const int padding = std::max(8, item.pixels / 2);
        const QRect box(40, top, metrics.horizontalAdvance(QString::fromUtf8(item.text)) + 2 * padding,
                        metrics.height() + padding);
        if (item.fill.isValid()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(item.fill);
            painter.drawRoundedRect(box, 6, 6);
        }
        drawCaption(painter, font, QPoint(box.left() + padding, box.top() + padding / 2 + metrics.ascent()),
                    QString::fromUtf8(item.text), item);
        top = box.bottom() + std::max(40, item.pixels / 2);
    }
    return image;
}

// Black, white and coloured text on a background of the hue wheel or of the grey ramp, each
// where it stands out from the background as much as the eye needs: light inks on dark and mid
// backgrounds, dark ones on mid and light backgrounds.
std::vector<ColourShot> coloursAndGreys()
{
    const std::vector<std::pair<const char *, QColor>> backgrounds = {
        {"red", QColor(0xc6, 0x28, 0x28)},     {"orange", QColor(0xef, 0x6c, 0x00)}, {"yellow", QColor(0xfd, 0xd8, 0x35)},
        {"green", QColor(0x2e, 0x7d, 0x32)},   {"teal", QColor(0x00, 0x89, 0x7b)},   {"blue", QColor(0x15, 0x65, 0xc0)},
        {"purple", QColor(0x6a, 0x1b, 0x9a)},  {"pink", QColor(0xd8, 0x1b, 0x60)},   {"black", QColor(0x00, 0x00, 0x00)},
        {"grey 20%", QColor(0x33, 0x33, 0x33)}, {"grey 38%", QColor(0x61, 0x61, 0x61)}, {"grey 50%", QColor(0x80, 0x80, 0x80)},
        {"grey 62%", QColor(0x9e, 0x9e, 0x9e)}, {"grey 80%", QColor(0xcc, 0xcc, 0xcc)}, {"white", QColor(0xff, 0xff, 0xff)},
    };
    std::vector<ColourShot> shots;
    for (const auto &[name, background] : backgrounds) {
        const int shade = qGray(background.rgb());
        // Of the background's opposite hue, far lighter or far darker than it.
        const int hue = (std::max(0, background.hslHue()) + 180) % 360;
        const QColor coloured = shade < 128 ? QColor::fromHsl(hue, 200, 215) : QColor::fromHsl(hue, 200, 45);
        ColourShot shot{std::string(name) + " background", QSize(900, 380), background, {}};
        if (shade <= 170) {
            shot.items.push_back({"Welcome back, sign in to continue", 24, Qt::white});
            shot.items.push_back({"Your invoice is ready to download", 12, Qt::white});
        }
        shot.items.push_back({"Quarterly report for the sales team", 24, coloured});
        if (shade >= 80) {
            shot.items.push_back({"Meeting moved to Tuesday afternoon", 24, Qt::black});
            shot.items.push_back({"Check the settings of your account", 12, Qt::black});
        }
        shots.push_back(shot);
    }
    return shots;
}

const ColourShot kColourPages[] = {
    {"120 px white on blue", QSize(1300, 240), QColor(0x15, 0x65, 0xc0), {{"Roadmap", 120, Qt::white}}},
    {"120 px black on orange", QSize(1300, 240), QColor(0xef, 0x6c, 0x00), {{"Pricing", 120, Qt::black, QColor(), true}}},
    {"120 px white on grey 50%", QSize(1300, 240), QColor(0x80, 0x80, 0x80), {{"Berlin", 120, Qt::white, QColor(), true}}},
    {"120 px black on grey 62%", QSize(1300, 240), QColor(0x9e, 0x9e, 0x9e), {{"Summary", 120, Qt::black}}},
    // Two colours of one grey shade: only their channels tell them apart.
    {"56 and 24 px purple on green", QSize(1200, 240), QColor(0x2e, 0x7d, 0x32),
     {{"Garden Planner", 56, QColor(0x6a, 0x1b, 0x9a)}, {"Plant the tomatoes after the last frost", 24, QColor(0x6a, 0x1b, 0x9a)}}},
    {"a title bar, a button and a banner on a white page", QSize(1200, 480), Qt::white,
     {{"Acme Cloud Console", 24, Qt::white, QColor(0x15, 0x65, 0xc0), true},
      {"Your plan ends on the first of March", 16, QColor(0x1d, 0x1d, 0x1f)},
      {"Renew subscription", 18, Qt::white, QColor(0x2e, 0x7d, 0x32)},
      {"Error: the payment could not be processed, please try another card", 22, Qt::white, QColor(0xc6, 0x28, 0x28)}}},
    // Small text on a gradient between two colours near one grey shade: the channel that parts
    // the colours makes the ground a ramp from black to white, and the text sinks into half of it.
    {"white 32 and 18 px on a red-to-blue gradient", QSize(1200, 700), QColor(0xe5, 0x39, 0x35),
     {{"Quarterly planning", 32, Qt::white}, {"Backups run every night", 18, Qt::white}}, {},
     {QColor(0xe5, 0x39, 0x35), QColor(0x15, 0x65, 0xc0)}},
    {"black 32 and 18 px on a green-to-orange gradient", QSize(1200, 700), QColor(0x4c, 0xaf, 0x50),
     {{"Quarterly planning", 32, Qt::black}, {"Backups run every night", 18, Qt::black}}, {},
     {QColor(0x4c, 0xaf, 0x50), QColor(0xff, 0x98, 0x00)}},
    {"bars and buttons of every shade on a light grey page", QSize(1200, 520), QColor(0xee, 0xee, 0xee),
     {{"Project settings", 12, Qt::white, QColor(0x6a, 0x1b, 0x9a)},
      {"Save changes", 24, Qt::white, QColor(0xef, 0x6c, 0x00)},
      {"Network status is online", 12, Qt::black, QColor(0x9e, 0x9e, 0x9e)},
      {"Deploy to production", 24, Qt::white, QColor(0x00, 0x89, 0x7b), true},
      {"Storage almost full", 24, QColor(0xff, 0xe0, 0x82), QColor(0x61, 0x61, 0x61)}}},
};

// A single short word, as large as a heading on a 4K screen at 200 %.
const ColourShot kLoneWords[] = {
    {"HQ at 260 px bold", QSize(1920, 1080), Qt::white, {{"HQ", 260, QColor(0x1d, 0x1d, 0x1f), QColor(), true}}},
    {"Status at 300 px bold", QSize(1920, 1080), Qt::white, {{"Status", 300, QColor(0x1d, 0x1d, 0x1f), QColor(), true}}},
    {"Status at 300 px bold, white on blue", QSize(1920, 1080), QColor(0x15, 0x65, 0xc0),
     {{"Status", 300, Qt::white, QColor(), true}}},
};

// Headings in mid shades and colours, each alone or over a line of body text in its ink, from
// the sizes the full reading reads well to those only the reduced readings read; and inks on
// either side of them in shade.
const QColor kGrey140(140, 140, 140), kGrey120(120, 120, 120), kNearBlack(0x12, 0x12, 0x12);
const ColourShot kMidShadeHeadings[] = {
    {"grey 140 bold at 56 px on white", QSize(1000, 220), Qt::white,
     {{"Garden Planner", 56, kGrey140, QColor(), true}, {"Plant the tomatoes after the last frost", 14, kGrey140}}},
    {"grey 140 bold at 110 px on white", QSize(1400, 260), Qt::white, {{"Garden Planner", 110, kGrey140, QColor(), true}}},
    {"grey 120 bold at 40 px on white", QSize(900, 200), Qt::white,
     {{"Harbour Schedule", 40, kGrey120, QColor(), true}, {"Ferries leave the north pier every hour", 24, kGrey120}}},
    {"grey 120 bold at 110 px on #121212", QSize(1400, 260), kNearBlack, {{"Garden Planner", 110, kGrey120, QColor(), true}}},
    {"green bold at 110 px on white", QSize(1400, 260), Qt::white,
     {{"Garden Planner", 110, QColor(0x2e, 0x7d, 0x32), QColor(), true}}},
    {"red bold at 110 px on white", QSize(1400, 260), Qt::white,
     {{"Garden Planner", 110, QColor(0xc6, 0x28, 0x28), QColor(), true}}},
    {"blue bold at 110 px on white", QSize(1400, 260), Qt::white,
     {{"Garden Planner", 110, QColor(0x15, 0x65, 0xc0), QColor(), true}}},
    {"orange bold at 110 px on white", QSize(1400, 260), Qt::white,
     {{"Garden Planner", 110, QColor(0xef, 0x6c, 0x00), QColor(), true}}},
    {"#e57373 bold at 110 px on #121212", QSize(1400, 260), kNearBlack,
     {{"Garden Planner", 110, QColor(0xe5, 0x73, 0x73), QColor(), true}}},
    {"grey 140 regular at 240 px on white", QSize(1920, 420), Qt::white, {{"Planner", 240, kGrey140}}},
    // Darker and lighter than the mid shades, and the body text below such headings.
    {"grey 60 bold at 110 px on white", QSize(1400, 260), Qt::white,
     {{"Garden Planner", 110, QColor(60, 60, 60), QColor(), true}}},
    {"grey 200 bold at 110 px on black", QSize(1400, 260), Qt::black,
     {{"Garden Planner", 110, QColor(200, 200, 200), QColor(), true}}},
    {"#212121 bold at 110 px on white", QSize(1400, 260), Qt::white,
     {{"Garden Planner", 110, QColor(0x21, 0x21, 0x21), QColor(), true}}},
    {"grey 180 regular at 24 and 14 px on white", QSize(900, 200), Qt::white,
     {{"Ferries leave the north pier every hour", 24, QColor(180, 180, 180)},
      {"Plant the tomatoes after the last frost", 14, QColor(180, 180, 180)}}},
};

// Bold captions over out-of-focus photos, set off by a thin outline, a soft shadow or a glow, or
// by nothing but their ink.
const std::vector<QColor> kWarmPhoto = {QColor(0xd9, 0x8c, 0x3f), QColor(0x8c, 0x4a, 0x2f), QColor(0xf2, 0xc1, 0x6b),
                                        QColor(0x5a, 0x3a, 0x2a), QColor(0xb0, 0x60, 0x50)};
const std::vector<QColor> kCoolPhoto = {QColor(0x2f, 0x6f, 0x4f), QColor(0x6f, 0xa8, 0xdc), QColor(0x1f, 0x3f, 0x5f),
                                        QColor(0x9f, 0xc0, 0x7f), QColor(0x3a, 0x8a, 0x9a)};
const std::vector<QColor> kDuskPhoto = {QColor(0x2a, 0x1a, 0x4a), QColor(0x8a, 0x4a, 0x8a), QColor(0xe0, 0x80, 0x60),
                                        QColor(0x1a, 0x2a, 0x5a), QColor(0x60, 0x60, 0xa0)};
const ColourShot kPhotoCaptions[] = {
    {"Nimbus Sans bold 40 px with an outline on a warm photo", QSize(900, 180), Qt::black,
     {{"Summer Sale", 40, Qt::white, QColor(), true, "Nimbus Sans", Setting::outline}}, kWarmPhoto},
    {"DejaVu Sans bold 64 px with an outline on a cool photo", QSize(1100, 220), Qt::black,
     {{"Lakeside Concert", 64, Qt::white, QColor(), true, "DejaVu Sans", Setting::outline}}, kCoolPhoto},
    {"Nimbus Sans bold 72 px with a shadow on a warm photo", QSize(1100, 220), Qt::black,
     {{"Harvest Festival", 72, Qt::white, QColor(), true, "Nimbus Sans", Setting::shadow}}, kWarmPhoto},
    {"Liberation Serif bold 96 px with a shadow on a cool photo", QSize(1300, 260), Qt::black,
     {{"Lakeside Concert", 96, Qt::white, QColor(), true, "Liberation Serif", Setting::shadow}}, kCoolPhoto},
    {"DejaVu Sans bold 64 px with a shadow on a dusk photo", QSize(1100, 220), Qt::black,
     {{"Summer Sale", 64, Qt::white, QColor(), true, "DejaVu Sans", Setting::shadow}}, kDuskPhoto},
    {"C059 bold 80 px black with a glow on a warm photo", QSize(1200, 240), Qt::black,
     {{"Market Square", 80, Qt::black, QColor(), true, "C059", Setting::shadow}}, kWarmPhoto},
    {"DejaVu Sans bold 64 px black on a cool photo", QSize(1100, 220), Qt::black,
     {{"Garden Tours", 64, Qt::black, QColor(), true}}, kCoolPhoto},
};

// The printed lines not read whole, with what was read. A line counts as read when its words
// come in one line read, in their order; the edge of a button may come with it as a bracket.
std::string unread(const std::string &what, const QImage &image, const QStringList &printed)
{
    const auto lines = tesseract_engine::readLines(image);
    if (!lines)
        return "no engine";
    static const QRegularExpression notWords(QStringLiteral("[^\\p{L}\\p{N}]+"));
    const auto words = [](const QString &text) {
        return text.split(notWords, Qt::SkipEmptyParts).join(QLatin1Char(' '));
    };
    QStringList texts, read;
    for (const tesseract_engine::Line &line : *lines) {
        texts.append(line.text.simplified());
        read.append(QLatin1Char(' ') + words(line.text) + QLatin1Char(' '));
    }
    QStringList missing;
    for (const QString &text : printed) {
        const QString wanted = QLatin1Char(' ') + words(text) + QLatin1Char(' ');
        if (std::none_of(read.cbegin(), read.cend(), [&](const QString &line) { return line.contains(wanted); }))
            missing.append(text);
    }
    if (missing.isEmpty())
        return {};
    return what + ": \"" + missing.join(QStringLiteral("\", \"")).toStdString() + "\" not in "
        + texts.join(QLatin1Char('|')).toStdString();
}

std::string unread(const ColourShot &shot)
{
    QStringList printed;
    for (const Item &item : shot.items)
        printed.append(QString::fromUtf8(item.text));
    return unread(shot.what, paint(shot), printed);
}

// A terminal's small text: a green prompt and a blue path before plain commands and listings.
QImage paintTerminal(const QColor &background, QStringList &printed)
{
    QImage image(760, 200, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(10);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QColor plain(0xd3, 0xd7, 0xcf), prompt(0x8a, 0xe2, 0x34), path(0x72, 0x9f, 0xcf);
    const QStringList folders = {"budget", "scripts", "notes", "checkout", "deploy", "python"};
    int y = 8 + metrics.ascent();
    for (int i = 0; i < folders.size(); ++i) {
        const auto draw = [&](int x, const QString &text, const QColor &ink) {
            painter.setPen(ink);
            painter.drawText(x, y, text);
            return x + metrics.horizontalAdvance(text);
        };
        int x = draw(8, QStringLiteral("alex@workstation:"), prompt);
        x = draw(x, QStringLiteral("~/projects/%1$ ").arg(folders[i]), path);
        draw(x, QStringLiteral("ls -l"), plain);
        // The engine reads "-rw" as "-fw" and "-l" as "-1" on any background.
        printed.append(QStringLiteral("alex@workstation:~/projects/%1$ ls").arg(folders[i]));
        y += metrics.lineSpacing() + 1;
        const QString listing = QStringLiteral("1 alex alex %1 Dec %2 1%3:4%4 %5.txt")
                                    .arg(31411 + 977 * i)
                                    .arg(3 + 4 * i)
                                    .arg(i)
                                    .arg(i)
                                    .arg(folders[(i + 2) % folders.size()]);
        draw(8, QStringLiteral("-rw-r--r-- ") + listing, plain);
        printed.append(listing);
        y += metrics.lineSpacing() + 1;
    }
    return image;
}

// Frees the idle engines now and puts the usual spell back.
void freeIdleEngines()
{
    tesseract_engine::setQuietSpell(0ms);
    ASSERT_TRUE(testing_support::waitFor([] { return tesseract_engine::loadedEngines() == 0; }, 5000));
    tesseract_engine::setQuietSpell(20s);
}

class TessdataPrefix {
public:
    explicit TessdataPrefix(const QByteArray &value) : m_old(qgetenv("TESSDATA_PREFIX")), m_had(qEnvironmentVariableIsSet("TESSDATA_PREFIX"))
    {
        qputenv("TESSDATA_PREFIX", value);
    }
    ~TessdataPrefix()
    {
        if (m_had)
            qputenv("TESSDATA_PREFIX", m_old);
        else
            qunsetenv("TESSDATA_PREFIX");
    }

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST(TesseractEngineTest, DarkBackgroundsTurnLightAndEveryBackgroundWhiteAsTheSquaresAroundSayAtAnyWidth)
{
    // Wider than the enlargement bound, so the prepared image keeps the original's pixels.
    const int w = 2301, h = 57, radius = 12, reach = 2 * radius;
    QImage image(w, h, QImage::Format_Grayscale8);
    std::mt19937 random(7);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Panels of either polarity with specks of text in them; some of mid shades.
            const int panel = ((x / 97) + (y / 31)) % 3;
            const bool dark = panel == 0;
            const int shade = panel == 0 ? 40 : panel == 1 ? 215 : 120;
            const int speck = int(random() % 7) == 0 ? (dark ? 200 : -110) : 0;
            image.scanLine(y)[x] = uchar(std::clamp(shade + speck + int(random() % 21) - 10, 0, 255));
        }
    }
    double scale = 0;
    const QImage prepared = tesseract_engine::prepared(image, &scale);
    ASSERT_EQ(scale, 1);
    ASSERT_EQ(prepared.size(), image.size());
    const auto at = [&](int x, int y) { return int(image.constScanLine(y)[x]); };
    // Each pixel's polarity from its square, and whether it lies on its background's side of its cut.
    std::vector<int> settled(size_t(w) * h);
    std::vector<bool> background(size_t(w) * h);
    int inverted = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            qint64 sum = 0, count = 0;
            for (int yy = std::max(0, y - radius); yy <= std::min(h - 1, y + radius); ++yy) {
                for (int xx = std::max(0, x - radius); xx <= std::min(w - 1, x + radius); ++xx) {
                    sum += at(xx, yy);
                    ++count;
                }
            }
            int darkest = 255, lightest = 0;
            for (int yy = std::max(0, y - reach); yy <= std::min(h - 1, y + reach); ++yy) {
                for (int xx = std::max(0, x - reach); xx <= std::min(w - 1, x + reach); ++xx) {
                    darkest = std::min(darkest, at(xx, yy));
                    lightest = std::max(lightest, at(xx, yy));
                }
            }
            // Halfway between the darkest and the lightest shade around, unless all is plain.
            const int cut = lightest - darkest >= 48 ? (darkest + lightest + 1) / 2 : 128;
            const bool dark = sum < cut * count;
            settled[size_t(y) * w + x] = dark ? 255 - at(x, y) : at(x, y);
            background[size_t(y) * w + x] = dark ? at(x, y) <= cut : at(x, y) >= cut;
            inverted += dark;
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Divided by the mean of the background's side of the square (within 2 % counts as
            // white), then the mid shades darkened.
            qint64 sum = 0, count = 0;
            for (int yy = std::max(0, y - radius); yy <= std::min(h - 1, y + radius); ++yy) {
                for (int xx = std::max(0, x - radius); xx <= std::min(w - 1, x + radius); ++xx) {
                    if (background[size_t(yy) * w + xx]) {
                        sum += settled[size_t(yy) * w + xx];
                        ++count;
                    }
                }
            }
            const qint64 shade = settled[size_t(y) * w + x];
            const qint64 evened = count == 0 ? shade
                : sum == 0                   ? 255
                                             : std::min<qint64>(255, shade * 255 * count * 102 / (sum * 100));
            const int expected = int(std::lround(255 * std::pow(double(evened) / 255, 2.25)));
            ASSERT_EQ(prepared.constScanLine(y)[x], expected) << x << "," << y;
        }
    }
    EXPECT_GT(inverted, w * h / 4);
}

TEST(TesseractEngineTest, TextBesideAWindowsEdgeTakesItsPolarityFromTheWindow)
{
    for (const Terminal &terminal : kTerminals) {
        const QImage original = paint(terminal).convertToFormat(QImage::Format_Grayscale8);
        QImage grey = original;
        dark_backgrounds::lighten(grey, 12, 128);
        // Every pixel ends as dark text on light: the window's and the desktop's alike, up to
        // the edge between them and in the glyphs that touch it.
        const Mismatches wrong = mismatches(grey, [&](int x, int y) {
            const uchar was = original.constScanLine(y)[x];
            return terminal.window.contains(x, y) != terminal.lightWindow ? uchar(255 - was) : was;
        });
        EXPECT_EQ(wrong.count, 0) << terminal.what << ", " << wrong.where();
    }
}

TEST(TesseractEngineTest, TheWindowAndTheDesktopEndOneShadeOfWhiteAroundTextAsDarkAsBefore)
{
    for (const Terminal &terminal : kTerminals) {
        const QImage original = paint(terminal).convertToFormat(QImage::Format_Grayscale8);
        const uchar windowShade = original.pixelColor(terminal.window.bottomRight()).red();
        const uchar desktopShade = original.pixelColor(original.width() - 1, original.height() - 1).red();
        QImage lightened = original;
        dark_backgrounds::lighten(lightened, 12, 128);
        QImage grey = original;
        dark_backgrounds::darkOnWhite(grey, 12, 128);
        int plain = 0, notWhite = 0, textLightened = 0;
        for (int y = 0; y < grey.height(); ++y) {
            for (int x = 0; x < grey.width(); ++x) {
                const uchar was = original.constScanLine(y)[x];
                const uchar is = grey.constScanLine(y)[x];
                if (was == (terminal.window.contains(x, y) ? windowShade : desktopShade)) {
                    ++plain;
                    notWhite += is != 255;
                } else if (lightened.constScanLine(y)[x] < 64) {
                    // The glyphs' cores; their soft edges keep their share of the background.
                    textLightened += is >= 128;
                }
            }
        }
        EXPECT_GT(plain, grey.width() * grey.height() * 9 / 10) << terminal.what;
        EXPECT_EQ(notWhite, 0) << terminal.what;
        EXPECT_EQ(textLightened, 0) << terminal.what;
    }
}

TEST(TesseractEngineTest, StrokesAndRulesBetweenEdgesKeepTheirShade)
{
    // Tall stems of a large heading and rules under it run straight and long enough to look like
    // edges: between two such edges lies a stroke, not a dark area, and a stroke beside an edge
    // is no more of its surroundings than before.
    QImage image(700, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(56);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(20, 110, QStringLiteral("Hill 11 IT"));
    painter.fillRect(20, 140, 600, 3, Qt::black);
    painter.fillRect(20, 160, 600, 8, Qt::black);
    painter.end();
    const QImage original = image.convertToFormat(QImage::Format_Grayscale8);
    QImage grey = original;
    dark_backgrounds::lighten(grey, 12, 128);
    const Mismatches changed = mismatches(grey, [&](int x, int y) { return original.constScanLine(y)[x]; });
    EXPECT_EQ(changed.count, 0) << changed.where();
}

TEST(TesseractEngineTest, ReadsEveryLineBesideAWindowsEdgeWhole)
{
    for (const Terminal &terminal : kTerminals) {
        const auto lines = tesseract_engine::readLines(paint(terminal));
        ASSERT_TRUE(lines);
        QStringList firstWords, texts;
        for (const tesseract_engine::Line &line : *lines) {
            if (!line.text.trimmed().isEmpty()) {
                firstWords.append(line.text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty));
                texts.append(line.text);
            }
        }
        EXPECT_EQ(firstWords, QStringList({"Password:", "Docs", "Meeting", "deploy@build-server:~$"}))
            << terminal.what << ": " << texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(sensitive::kinds(texts.join(QLatin1Char('\n'))).contains(QLatin1String("Password")))
            << terminal.what;
    }
}

TEST(TesseractEngineTest, ReadsTextOfEverySizeAndPolarityWholeWhereItStands)
{
    for (const LargeTextShot &shot : kLargeTextShots) {
        QList<QRect> drawn;
        const QImage image = paint(shot, drawn);
        const auto lines = tesseract_engine::readLines(image);
        ASSERT_TRUE(lines);
        QStringList texts;
        for (const tesseract_engine::Line &line : *lines)
            texts.append(line.text);
        const std::string read = texts.join(QLatin1Char('|')).toStdString();
        for (size_t i = 0; i < shot.lines.size(); ++i) {
            const QString printed = QString::fromLatin1(shot.lines[i].text);
            // The line read whole, in a box round the place it was drawn at.
            const auto found = std::find_if(lines->cbegin(), lines->cend(), [&](const tesseract_engine::Line &line) {
                return line.text.simplified() == printed;
            });
            ASSERT_NE(found, lines->cend()) << shot.what << ": \"" << shot.lines[i].text << "\" not in " << read;
            // Large text is read at a reduced scale, whose pixels are several of the image's.
            const QRectF common = found->box & QRectF(drawn[i]);
            const auto area = [](const QRectF &box) { return box.width() * box.height(); };
            EXPECT_TRUE(area(common) >= 0.9 * area(QRectF(drawn[i])) && area(common) >= 0.9 * area(found->box))
                << shot.what << ": \"" << shot.lines[i].text << "\" drawn at " << where(drawn[i]) << ", read at "
                << where(found->box);
        }
        EXPECT_EQ(lines->size(), qsizetype(shot.lines.size())) << shot.what << ": " << read;
    }
}

TEST(TesseractEngineTest, WithoutLanguageDataNothingIsReadAndAnEmptyImageIsStillEmpty)
{
    freeIdleEngines();
    QTemporaryDir empty;
    {
        TessdataPrefix wrong(empty.path().toLocal8Bit());
        EXPECT_FALSE(tesseract_engine::available());
        EXPECT_EQ(tesseract_engine::readLines(words("Quarterly report")), std::nullopt);
        EXPECT_EQ(tesseract_engine::loadedEngines(), 0);
    }
    EXPECT_TRUE(tesseract_engine::available());
    // An image too small to hold text is read as holding none, not as unreadable.
    EXPECT_EQ(tesseract_engine::readLines(QImage()), QList<tesseract_engine::Line>());
    EXPECT_EQ(tesseract_engine::readLines(QImage(2, 2, QImage::Format_RGB32)), QList<tesseract_engine::Line>());
    const auto lines = tesseract_engine::readLines(words("Quarterly report"));
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 1);
    EXPECT_EQ(lines->front().text, "Quarterly report");
}

TEST(TesseractEngineTest, AsManyEnginesAsImagesReadAtOnceFreedAfterAQuietSpell)
{
    freeIdleEngines();
    const QImage image = words("Invoice number");
    // One image after another, each on a thread of its own: one engine serves them all.
    for (int i = 0; i < 4; ++i) {
        std::thread reader([&] { EXPECT_TRUE(tesseract_engine::readLines(image)); });
        reader.join();
    }
    EXPECT_EQ(tesseract_engine::loadedEngines(), 1);

    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] { EXPECT_TRUE(tesseract_engine::readLines(image)); });
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_GE(tesseract_engine::loadedEngines(), 1);
    EXPECT_LE(tesseract_engine::loadedEngines(), 3);

    tesseract_engine::setQuietSpell(100ms);
    EXPECT_TRUE(testing_support::waitFor([] { return tesseract_engine::loadedEngines() == 0; }, 5000));
    tesseract_engine::setQuietSpell(20s);
    // A later image loads an engine again.
    const auto lines = tesseract_engine::readLines(image);
    ASSERT_TRUE(lines);
    EXPECT_EQ(tesseract_engine::loadedEngines(), 1);
}

TEST(TesseractEngineTest, ReadsTextOnEveryHueAndShadeWholeWhetherLighterOrDarker)
{
    for (const ColourShot &shot : coloursAndGreys())
        EXPECT_EQ(unread(shot), "");
}

TEST(TesseractEngineTest, ReadsLargeTextAndBarsButtonsAndBannersOfAnyColourWhole)
{
    for (const ColourShot &shot : kColourPages)
        EXPECT_EQ(unread(shot), "");
}

TEST(TesseractEngineTest, ReadsHeadingsInMidShadesAndColoursWholeAsInBlack)
{
    for (const ColourShot &shot : kMidShadeHeadings)
        EXPECT_EQ(unread(shot), "");
}

// Bold serif headings in colour and mid grey on a white page, a 16 px body line 40 px under the
// heading's baseline. Read without a cut to black and white, the heading's line took that body
// line into its box, and painting the heading over erased it.
struct SerifHeading {
    const char *family;
    int pixels;
    QColor ink;
    const char *heading;
    const char *body;
};

TEST(TesseractEngineTest, ReadsSerifHeadingsInColourWholeWithTheLineUnderThem)
{
    const QColor blue(0x15, 0x65, 0xc0), red(0xc6, 0x28, 0x28), green(0x2e, 0x7d, 0x32), grey(128, 128, 128);
    const char *const report = "Revenue grew by twelve percent over the quarter";
    const char *const travel = "Check in opens two hours before the flight leaves";
    const SerifHeading shots[] = {
        {"C059", 116, blue, "Weekly Report", report},          {"C059", 116, red, "Weekly Report", report},
        {"C059", 116, green, "Weekly Report", report},         {"C059", 116, grey, "Weekly Report", report},
        {"C059", 116, Qt::black, "Weekly Report", report},     {"C059", 84, blue, "Weekly Report", report},
        {"C059", 120, blue, "Travel Itinerary", travel},       {"C059", 110, red, "Travel Itinerary", travel},
        {"Liberation Serif", 120, blue, "Travel Itinerary", travel},
        {"Liberation Serif", 110, red, "Travel Itinerary", travel},
        {"Liberation Serif", 116, blue, "Weekly Report", report},
        {"Liberation Serif", 116, grey, "Weekly Report", report},
    };
    for (const SerifHeading &shot : shots) {
        QImage image(1920, 1080, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont heading(QString::fromLatin1(shot.family));
        heading.setPixelSize(shot.pixels);
        heading.setBold(true);
        painter.setFont(heading);
        painter.setPen(shot.ink);
        const int baseline = 100 + shot.pixels;
        painter.drawText(80, baseline, QString::fromLatin1(shot.heading));
        QFont body(QStringLiteral("Liberation Serif"));
        body.setPixelSize(16);
        painter.setFont(body);
        painter.setPen(QColor(0x22, 0x22, 0x22));
        painter.drawText(80, baseline + 56, QString::fromLatin1(shot.body));
        painter.end();
        const std::string what = std::string(shot.family) + " " + std::to_string(shot.pixels) + " px "
            + shot.ink.name().toStdString();
        EXPECT_EQ(unread(what, image, {QString::fromLatin1(shot.heading), QString::fromLatin1(shot.body)}), "");
    }
}

TEST(TesseractEngineTest, ReadsCaptionsOverPhotosWhole)
{
    for (const ColourShot &shot : kPhotoCaptions)
        EXPECT_EQ(unread(shot), "");
}

// Bold headings with body lines set right under them, as a page sets them: lines of one ink on
// one ground, each `pixels` high, a quarter of a heading's size (half of a body line's) apart.
// Lines under `judgedFrom` pixels fill the page as they would; what is read of them is not
// judged here.
struct SetLines {
    std::string what;
    QColor ink;
    QColor ground;
    std::vector<std::pair<const char *, int>> lines;
    const char *family = "DejaVu Sans";
    int judgedFrom = 24;
};

QImage paintSetLines(const SetLines &shot, QStringList &printed)
{
    QImage image(1920, 820, QImage::Format_RGB32);
    image.fill(shot.ground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(shot.ink);
    int y = 20;
    for (const auto &[text, pixels] : shot.lines) {
        QFont font(QString::fromLatin1(shot.family));
        font.setPixelSize(pixels);
        font.setBold(true);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        y += metrics.ascent();
        painter.drawText(40, y, QString::fromLatin1(text));
        if (pixels >= shot.judgedFrom)
            printed.append(QString::fromLatin1(text));
        y += metrics.descent() + (pixels >= 56 ? pixels / 4 : pixels / 2);
    }
    return image;
}

// The reduced reading of the 56 px heading of `page` takes specks of the first body line into
// its box; painted over whole, that line lost its upper half.
TEST(TesseractEngineTest, ReadsHeadingsAndTheBodyLinesSetCloseUnderThem)
{
    const std::vector<std::pair<const char *, int>> page
        = {{"partner feature", 200},
           {"workspace storage query", 110},
           {"window project calendar contact import remote March", 56},
           {"order language online content logout balance github schedule dashboard details weekly notes", 24},
           {"timeline budget record Notes output cancel checkout publish filter member client events", 24},
           {"usage session create network Quarterly build version graph insert document design preview", 14},
           {"source layout export params channel customer payment toolbar update terminal monitor office", 14},
           {"request analytics database team default alert video search refresh account Welcome system", 14},
           {"browser editor delete template manager history general archive license screen support October", 10},
           {"Tasks London Friday pinned branch billing track activity traffic shipping total header", 10},
           {"folder Berlin changes target enable compose finance commit Meeting comment sales action", 10}};
    // Read at one reduced scale a little less surely than the others' sure readings, and the
    // same at another.
    const std::vector<std::pair<const char *, int>> serifPage
        = {{"planner build", 200},
           {"pending github January", 110},
           {"remote server draft preview insert error database release", 56},
           {"query secure module privacy customer create schedule Notes review terminal Welcome message", 24},
           {"workflow package backup total commit template format notify receipt weekly manager Tuesday", 24},
           {"billing partner alert Berlin support Quarterly connect capture monitor upload network delete", 14},
           {"Tasks Overview Pricing cloud dashboard content language Product Sydney library source import", 14},
           {"project license options Meeting usage logout comment market version archive refresh design", 14},
           {"ticket cancel session attach folder browser Friday budget deploy member office changes", 10},
           {"Issue address analytics payment request Monday window events team header calendar share", 10},
           {"channel record compose document toolbar Toronto config invoice advanced people filter details", 10}};
    const SetLines shots[] = {
        {"grey 160 on red", QColor(160, 160, 160), QColor(0xc6, 0x28, 0x28), page},
        {"black on white", Qt::black, Qt::white, page},
        {"grey 120 serif on white", QColor(120, 120, 120), Qt::white, serifPage, "DejaVu Serif", 110},
    };
    for (const SetLines &shot : shots) {
        QStringList printed;
        const QImage image = paintSetLines(shot, printed);
        EXPECT_EQ(unread(shot.what, image, printed), "");
    }
}

// A dashboard on a dark page: a row of cards, each a small square icon and a grey label over a
// large white figure, and a small table under them. One reading took the row's figures as one
// line and another a figure of it alone, and both were given.
TEST(TesseractEngineTest, ReadsEachFigureOnceWhereTwoReadingsStandForIt)
{
    const char *const labels[] = {"Active users", "Orders today", "Refunds", "Open tickets"};
    const char *const figures[] = {"312", "1,204", "37", "86 %"};
    const QColor icons[] = {QColor(0x1e, 0x88, 0xe5), QColor(0x43, 0xa0, 0x47), QColor(0xe5, 0x39, 0x35),
                            QColor(0xfb, 0x8c, 0x00)};
    const int pixels = 80;
    QImage image(1600, 700, QImage::Format_RGB32);
    image.fill(QColor(0x12, 0x12, 0x12));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont heading(QStringLiteral("DejaVu Sans"));
    heading.setPixelSize(36);
    heading.setBold(true);
    painter.setFont(heading);
    painter.setPen(QColor(0xee, 0xee, 0xee));
    painter.drawText(40, 70, QStringLiteral("Sales Overview"));
    QStringList printed = {QStringLiteral("Sales Overview")};
    for (int i = 0; i < 4; ++i) {
        const QRect card(40 + i * 380, 120, 350, 180);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1e, 0x1e, 0x1e));
        painter.drawRoundedRect(card, 10, 10);
        painter.setBrush(icons[i]);
        painter.drawRoundedRect(QRect(card.left() + 24, card.top() + 28, 22, 22), 4, 4);
        QFont label(QStringLiteral("DejaVu Sans"));
        label.setPixelSize(16);
        painter.setFont(label);
        painter.setPen(QColor(0xa0, 0xa0, 0xa6));
        painter.drawText(card.left() + 60, card.top() + 46, QString::fromLatin1(labels[i]));
        QFont figure(QStringLiteral("DejaVu Sans"));
        figure.setPixelSize(pixels);
        figure.setBold(true);
        painter.setFont(figure);
        painter.setPen(Qt::white);
        painter.drawText(card.left() + 24, card.top() + 70 + pixels, QString::fromLatin1(figures[i]));
        printed.append(QString::fromLatin1(figures[i]));
    }
    QFont table(QStringLiteral("DejaVu Sans"));
    table.setPixelSize(14);
    painter.setFont(table);
    painter.setPen(QColor(0xd0, 0xd0, 0xd0));
    int y = 380;
    for (const char *row : {"Region      Orders   Revenue", "Berlin      412      4,120", "London      208      3,015",
                            "Toronto     95       2,180"}) {
        painter.drawText(40, y, QString::fromLatin1(row));
        y += 30;
    }
    painter.end();
    const auto lines = tesseract_engine::readLines(image);
    ASSERT_TRUE(lines);
    static const QRegularExpression notWords(QStringLiteral("[^\\p{L}\\p{N}]+"));
    QStringList read;
    for (const tesseract_engine::Line &line : *lines)
        read.append(line.text.split(notWords, Qt::SkipEmptyParts));
    for (const QString &text : printed)
        for (const QString &word : text.split(notWords, Qt::SkipEmptyParts))
            EXPECT_EQ(read.count(word), 1) << "\"" << word.toStdString() << "\" in "
                                           << read.join(QLatin1Char(' ')).toStdString();
}

TEST(TesseractEngineTest, ReadsABigWordStandingAlone)
{
    for (const ColourShot &shot : kLoneWords)
        EXPECT_EQ(unread(shot), "");
}


TEST(TesseractEngineTest, ReadsTheSmallColouredTextOfTerminalsOfEveryTheme)
{
    const std::pair<const char *, QColor> themes[] = {{"aubergine", QColor(0x30, 0x0a, 0x24)},
                                                      {"dark grey", QColor(0x1e, 0x1e, 0x1e)},
                                                      {"black", QColor(0, 0, 0)},
                                                      {"slate", QColor(0x28, 0x2c, 0x34)}};
    for (const auto &[name, background] : themes) {
        QStringList printed;
        const QImage image = paintTerminal(background, printed);
        EXPECT_EQ(unread(name, image, printed), "");
    }
}
