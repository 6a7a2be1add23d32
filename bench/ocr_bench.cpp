// Text recognition on generated 1920 x 1080 screenshots with known text (light and dark windows,
// small terminal text on a desktop, large text: headings, slides, pages at 200 %, and text on
// colour): word recall per kind, shots per second and processor seconds per shot of ours beside
// the `tesseract` command at its defaults, with as many parallel workers.
//
//   ocr_bench                 50 shots in a temporary folder
//   LUMBRIX_OCR_BENCH_DIR=d   keep the shots (and the known text) in d
//   LUMBRIX_OCR_BENCH_SHOTS=n another number of shots
//   LUMBRIX_OCR_BENCH_COMMAND_SINGLE_THREAD=1
//                             the command with OMP_THREAD_LIMIT=1: on a busy machine its
//                             OpenMP barriers at the defaults can take minutes per shot
//   LUMBRIX_OCR_BENCH_READ=f  only print what ours reads in the image f
//   LUMBRIX_OCR_BENCH_WORKERS=n
//                             n readers (and commands) at once, not the pool's default
//
// The grid of inks, grounds, sizes and weights, in place of the kinds:
//   LUMBRIX_OCR_BENCH_GRID=1  every shot of the grid (=n: every n-th, a quick sample)
//   LUMBRIX_OCR_BENCH_GRID_OUT=f
//                             save ours per cell in f, to stand as "before" for a later build
//   LUMBRIX_OCR_BENCH_GRID_BEFORE=f
//                             an earlier build's cells, beside ours
//   LUMBRIX_OCR_BENCH_GRID_COMMAND=f
//                             the command's cells: read from f where it exists, else measured
//                             and saved there
//   LUMBRIX_OCR_BENCH_GRID_ONLY=r
//                             only the shots whose file names match r
//   LUMBRIX_OCR_BENCH_GRID_NO_COMMAND=1
//                             no command at all
//   LUMBRIX_OCR_BENCH_GRID_COMMAND_ONLY=1
//                             the command alone, not ours (with _GRID_COMMAND=f, to save it)
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QFutureSynchronizer>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <random>

#include "core/ocr.h"
#include "platform/process_start.h"

#include "../tests/support/soft_shadow.h"

namespace {

const char *const kWords[] = {
    "account", "action", "activity", "address", "advanced", "alert", "analytics", "archive", "assets", "attach",
    "backup", "balance", "billing", "branch", "browser", "budget", "build", "calendar", "cancel", "capture",
    "changes", "channel", "checkout", "client", "cloud", "comment", "commit", "compose", "config", "connect",
    "contact", "content", "create", "customer", "dashboard", "database", "default", "delete", "deploy", "design",
    "details", "device", "display", "document", "download", "draft", "editor", "enable", "error", "events",
    "export", "feature", "filter", "finance", "folder", "format", "general", "github", "graph", "header",
    "history", "import", "inbox", "insert", "invoice", "issue", "language", "layout", "library", "license",
    "logout", "manager", "market", "member", "message", "metrics", "module", "monitor", "network", "notes",
    "notify", "office", "online", "options", "order", "output", "package", "params", "partner", "password",
    "payment", "pending", "people", "photos", "pinned", "planner", "preview", "privacy", "profile", "project",
    "publish", "query", "queue", "receipt", "record", "refresh", "release", "remote", "report", "request",
    "review", "sales", "schedule", "screen", "search", "secure", "select", "server", "service", "session",
    "settings", "share", "shipping", "signal", "source", "status", "storage", "summary", "support", "switch",
    "system", "target", "team", "template", "terminal", "ticket", "timeline", "toolbar", "total", "track",
    "traffic", "update", "upload", "usage", "version", "video", "window", "workflow", "workspace", "weekly",
    "Monday", "Tuesday", "Friday", "January", "March", "October", "Berlin", "London", "Toronto", "Sydney",
    "Product", "Pricing", "Overview", "Welcome", "Revenue", "Quarterly", "Meeting", "Agenda", "Notes", "Tasks",
};

const char *const kCodeWords[] = {
    "const", "return", "auto", "value", "result", "index", "count", "buffer", "config", "request",
    "response", "handler", "string", "static", "void", "if", "else", "for", "while", "true",
    "false", "null", "print", "format", "update", "delete", "insert", "select", "where", "items",
};

struct Theme {
    bool dark;
    QColor window, sidebar, panel, text, secondary, accent, accentText, line, code, codeText;
};

Theme lightTheme()
{
    return {false, QColor(0xff, 0xff, 0xff), QColor(0xf2, 0xf2, 0xf4), QColor(0xf7, 0xf7, 0xf8),
            QColor(0x1d, 0x1d, 0x1f), QColor(0x6e, 0x6e, 0x73), QColor(0x00, 0x6c, 0xe0), QColor(0xff, 0xff, 0xff),
            QColor(0xd8, 0xd8, 0xdc), QColor(0xf4, 0xf4, 0xf6), QColor(0x24, 0x29, 0x2e)};
}

Theme darkTheme()
{
    return {true, QColor(0x1e, 0x1e, 0x1e), QColor(0x25, 0x25, 0x26), QColor(0x2a, 0x2a, 0x2c),
            QColor(0xe8, 0xe8, 0xea), QColor(0xa0, 0xa0, 0xa6), QColor(0x0a, 0x84, 0xff), QColor(0xff, 0xff, 0xff),
            QColor(0x3a, 0x3a, 0x3c), QColor(0x16, 0x16, 0x18), QColor(0xd4, 0xd4, 0xd4)};
}

// The seeded choices every painter makes: a shot of a given seed is the same in every run.
class RandomWords {
protected:
    explicit RandomWords(int seed) : m_random(seed) {}

    int pick(size_t n) { return int(std::uniform_int_distribution<size_t>(0, n - 1)(m_random)); }
    QString word() { return QString::fromLatin1(kWords[pick(std::size(kWords))]); }
    QString phrase(int least, int most)
    {
        const int n = least + pick(most - least + 1);
        QStringList words;
        for (int i = 0; i < n; ++i)
            words.append(word());
        return words.join(QLatin1Char(' '));
    }

private:
    std::mt19937 m_random;
};

class ShotPainter : RandomWords {
public:
    ShotPainter(int seed, bool dark) : RandomWords(seed), m_theme(dark ? darkTheme() : lightTheme()) {}

    QImage paint(QStringList &known)
    {
        QImage image(1920, 1080, QImage::Format_RGB32);
        image.fill(m_theme.window);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        m_known = &known;

        // Title bar and toolbar.
        p.fillRect(0, 0, 1920, 38, m_theme.panel);
        p.fillRect(0, 38, 1920, 1, m_theme.line);
        text(p, 880, 25, phrase(2, 3), 13, m_theme.text, true);
        int x = 260;
        for (int i = 0; i < 5; ++i)
            x = button(p, x, 46, word(), 13, i == 0) + 10;

        // Sidebar.
        p.fillRect(0, 39, 240, 1041, m_theme.sidebar);
        int y = 70;
        for (int section = 0; section < 3; ++section) {
            text(p, 18, y, word().toUpper(), 11, m_theme.secondary, true);
            y += 24;
            for (int i = 0; i < 6; ++i, y += 26)
                text(p, 30, y, phrase(1, 2), 13, m_theme.text);
            y += 14;
        }

        // Heading and body text at common sizes.
        text(p, 270, 120, phrase(2, 4), 22, m_theme.text, true);
        y = 152;
        for (int size : {15, 14, 13, 13, 12, 12, 14, 13}) {
            text(p, 270, y, phrase(6, 10), size, size == 12 ? m_theme.secondary : m_theme.text);
            y += size + 10;
        }

        // A table.
        table(p, 270, 330, 860, 12);

        // A code panel.
        code(p, 1160, 120, 720, 420);

        // Cards with labels and values.
        for (int i = 0; i < 3; ++i)
            card(p, 1160 + i * 245, 570, 230, 110);

        // More body text, then a status bar.
        y = 720;
        for (int i = 0; i < 8; ++i, y += 26)
            text(p, 1160, y, phrase(5, 9), 13, m_theme.text);
        p.fillRect(240, 1052, 1680, 28, m_theme.panel);
        text(p, 260, 1071, phrase(3, 5), 11, m_theme.secondary);
        text(p, 1500, 1071, number() + " " + word(), 11, m_theme.secondary);
        p.end();
        return image;
    }

private:
    QString number()
    {
        switch (pick(3)) {
        case 0: return QString::number(pick(9000) + 100);
        case 1: return QStringLiteral("%1.%2").arg(pick(900) + 10).arg(pick(90) + 10);
        default: return QStringLiteral("%1:%2").arg(pick(12) + 1).arg(pick(50) + 10);
        }
    }
    QString phrase(int least, int most)
    {
        const int n = least + pick(most - least + 1);
        QStringList words;
        for (int i = 0; i < n; ++i)
            words.append(pick(6) == 0 ? number() : word());
        return words.join(QLatin1Char(' '));
    }

    QFont font(int pixels, bool bold, bool mono = false) const
    {
        QFont f(mono ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
        f.setPixelSize(pixels);
        f.setBold(bold);
        f.setHintingPreference(QFont::PreferNoHinting);
        return f;
    }

    // Draws text with its baseline at y; returns the x where it ends.
    int text(QPainter &p, int x, int y, const QString &s, int pixels, const QColor &color, bool bold = false,
             bool mono = false)
    {
        p.setFont(font(pixels, bold, mono));
        p.setPen(color);
        p.drawText(x, y, s);
        m_known->append(s);
        return x + QFontMetrics(p.font()).horizontalAdvance(s);
    }

    int button(QPainter &p, int x, int y, const QString &label, int pixels, bool primary)
    {
        const int width = QFontMetrics(font(pixels, false)).horizontalAdvance(label) + 24;
        p.setPen(Qt::NoPen);
        p.setBrush(primary ? m_theme.accent : m_theme.sidebar);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawRoundedRect(QRectF(x, y, width, 26), 6, 6);
        text(p, x + 12, y + 18, label, pixels, primary ? m_theme.accentText : m_theme.text);
        return x + width;
    }

    void table(QPainter &p, int x, int y, int width, int pixels)
    {
        const int columns = 5, rows = 12, rowHeight = 28;
        const int columnWidth = width / columns;
        p.fillRect(x, y, width, rowHeight, m_theme.panel);
        for (int c = 0; c < columns; ++c)
            text(p, x + 10 + c * columnWidth, y + 19, word(), pixels, m_theme.secondary, true);
        for (int r = 1; r <= rows; ++r) {
            const int top = y + r * rowHeight;
            if (r % 2 == 0)
                p.fillRect(x, top, width, rowHeight, m_theme.panel);
            p.fillRect(x, top, width, 1, m_theme.line);
            for (int c = 0; c < columns; ++c)
                text(p, x + 10 + c * columnWidth, top + 19, c == 0 ? phrase(1, 2) : (c >= 3 ? number() : word()),
                     pixels, m_theme.text);
        }
    }

    void code(QPainter &p, int x, int y, int width, int height)
    {
        // Code panels are often dark in a light window too.
        const bool darkPanel = m_theme.dark || pick(2) == 0;
        const QColor background = darkPanel ? QColor(0x1e, 0x1e, 0x2e) : m_theme.code;
        const QColor plain = darkPanel ? QColor(0xd4, 0xd4, 0xd4) : QColor(0x24, 0x29, 0x2e);
        const QColor keyword = darkPanel ? QColor(0xc5, 0x86, 0xc0) : QColor(0xaf, 0x00, 0xdb);
        const QColor number = darkPanel ? QColor(0xb5, 0xce, 0xa8) : QColor(0x09, 0x86, 0x58);
        p.fillRect(x, y, width, height, background);
        int baseline = y + 26;
        for (int line = 0; baseline < y + height - 8; ++line, baseline += 20) {
            int cx = x + 16 + 16 * pick(3);
            const int words = 2 + pick(5);
            for (int i = 0; i < words; ++i) {
                const int kind = pick(4);
                const QString s = kind == 3 ? QString::number(pick(1000))
                                            : QString::fromLatin1(kCodeWords[pick(std::size(kCodeWords))]);
                cx = text(p, cx, baseline, s, 13, kind == 0 ? keyword : (kind == 3 ? number : plain), false, true) + 8;
            }
        }
    }

    void card(QPainter &p, int x, int y, int width, int height)
    {
        p.setPen(m_theme.line);
        p.setBrush(m_theme.panel);
        p.drawRoundedRect(QRectF(x, y, width, height), 8, 8);
        text(p, x + 14, y + 28, word(), 12, m_theme.secondary);
        text(p, x + 14, y + 66, number(), 26, m_theme.text, true);
        text(p, x + 14, y + 92, phrase(2, 3), 12, m_theme.secondary);
    }

    Theme m_theme;
    QStringList *m_known = nullptr;
};

const char *const kShellWords[] = {
    "git", "status", "commit", "branch", "main", "origin", "push", "pull", "checkout", "merge",
    "make", "cmake", "build", "install", "test", "src", "include", "docs", "scripts", "release",
    "notes", "config", "server", "deploy", "backup", "archive", "report", "draft", "invoice", "budget",
    "python", "node", "cargo", "docker", "ssh", "grep", "find", "sort", "head", "tail",
    "modified", "deleted", "renamed", "staged", "tracked", "ahead", "behind", "passed", "failed", "warning",
};

// A desktop with a terminal window on it: light text of a small monospace font on a dark
// background, in a window that covers only part of a busier picture.
class TerminalPainter : RandomWords {
public:
    explicit TerminalPainter(int seed) : RandomWords(seed) {}

    QImage paint(QStringList &known)
    {
        QImage image(1920, 1080, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient wallpaper(0, 0, 1920, 1080);
        wallpaper.setColorAt(0, QColor::fromHsv(pick(360), 120, 140));
        wallpaper.setColorAt(1, QColor::fromHsv(pick(360), 160, 70));
        p.fillRect(image.rect(), wallpaper);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 12; ++i) {
            p.setBrush(QColor::fromHsv(pick(360), 90, 90 + pick(120), 90));
            p.drawEllipse(QPointF(pick(1920), pick(1080)), 60 + pick(260), 60 + pick(200));
        }
        // The desktop's top bar.
        p.fillRect(0, 0, 1920, 28, QColor(0x10, 0x10, 0x12));

        static const QColor backgrounds[] = {QColor(0x30, 0x0a, 0x24), QColor(0x1e, 0x1e, 0x1e), QColor(0, 0, 0),
                                             QColor(0x28, 0x2c, 0x34)};
        const QColor background = backgrounds[pick(std::size(backgrounds))];
        const QRect window(120 + pick(500), 80 + pick(200), 900 + pick(300), 560 + pick(160));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(window.adjusted(0, -30, 0, 0), QColor(0x2b, 0x2b, 0x2b));
        p.fillRect(window, background);

        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(10);
        p.setFont(font);
        const QFontMetrics metrics(font);
        const int lineHeight = metrics.lineSpacing() + 1;
        const QColor plain(0xd3, 0xd7, 0xcf), prompt(0x8a, 0xe2, 0x34), path(0x72, 0x9f, 0xcf);
        int y = window.top() + 6 + metrics.ascent();
        while (y < window.bottom() - 6) {
            int x = window.left() + 6;
            if (pick(3) == 0) {
                x = draw(p, x, y, QStringLiteral("alex@workstation:"), prompt, known);
                x = draw(p, x, y, QStringLiteral("~/projects/") + shellWord() + QStringLiteral("$ "), path, known);
                draw(p, x, y, shellWord() + QLatin1Char(' ') + shellWord() + QLatin1Char(' ') + shellWord(), plain, known);
            } else if (pick(2) == 0) {
                draw(p, x, y,
                     QStringLiteral("-rw-r--r-- 1 alex alex %1 Dec %2 %3:%4 %5.txt")
                         .arg(pick(90000) + 100, 6)
                         .arg(pick(28) + 1, 2)
                         .arg(pick(24), 2, 10, QLatin1Char('0'))
                         .arg(pick(60), 2, 10, QLatin1Char('0'))
                         .arg(shellWord()),
                     plain, known);
            } else {
                QStringList words;
                for (int i = 0, n = 3 + pick(6); i < n; ++i)
                    words << shellWord();
                draw(p, x, y, words.join(QLatin1Char(' ')), plain, known);
            }
            y += lineHeight;
        }
        p.end();
        return image;
    }

private:
    int draw(QPainter &p, int x, int y, const QString &s, const QColor &color, QStringList &known)
    {
        p.setPen(color);
        p.drawText(x, y, s);
        known.append(s);
        return x + QFontMetrics(p.font()).horizontalAdvance(s);
    }
    QString shellWord() { return QString::fromLatin1(kShellWords[pick(std::size(kShellWords))]); }

};

// Large text: a page with headings of 60 to 200 pixels over small lines, a slide, or a page
// shown at 200 % on a screen of 3840 x 2160, light or dark.
class LargeTextPainter : RandomWords {
public:
    explicit LargeTextPainter(int seed) : RandomWords(seed) {}

    QImage paint(QStringList &known)
    {
        m_known = &known;
        switch (pick(3)) {
        case 0: return headings();
        case 1: return slide();
        default: return hidpiPage();
        }
    }

private:
    // An empty window of the light or the dark theme, with the colour of its text in `ink`.
    QImage page(QSize size, QColor &ink)
    {
        const Theme theme = pick(2) == 0 ? darkTheme() : lightTheme();
        QImage image(size, QImage::Format_RGB32);
        image.fill(theme.window);
        ink = theme.text;
        return image;
    }

    QImage headings()
    {
        QColor ink;
        QImage image = page(QSize(1920, 1080), ink);
        QPainter p(&image);
        const int size = 60 + pick(141);
        int y = 60 + size;
        y = text(p, 80, y, phrase(2, 2), size, ink, pick(2) == 0) + 30;
        y = text(p, 80, y + 14, phrase(4, 8), 14, ink, false) + 60;
        const int second = 60 + pick(61);
        y = text(p, 80, y + second, phrase(2, 3), second, ink, true) + 30;
        for (int i = 0; i < 3 && y < 1040; ++i)
            y = text(p, 80, y + 16, phrase(5, 9), 16, ink, false) + 14;
        return image;
    }

    QImage slide()
    {
        static const QColor backgrounds[] = {QColor(0x1f, 0x4e, 0x9c), QColor(0x0b, 0x3d, 0x2e), QColor(0x5a, 0x1e, 0x5e),
                                             QColor(0xf4, 0xf1, 0xe8)};
        const QColor background = backgrounds[pick(std::size(backgrounds))];
        const QColor ink = background.lightness() > 128 ? QColor(0x22, 0x22, 0x22) : QColor(Qt::white);
        QImage image(1920, 1080, QImage::Format_RGB32);
        image.fill(background);
        QPainter p(&image);
        text(p, 120, 140 + 110, phrase(2, 3), 100 + pick(21), ink, true);
        int y = 420;
        for (int i = 0; i < 3; ++i, y += 100)
            text(p, 160, y, phrase(3, 5), 40 + pick(9), ink, false);
        return image;
    }

    QImage hidpiPage()
    {
        QColor ink;
        QImage image = page(QSize(3840, 2160), ink);
        QPainter p(&image);
        int y = 200;
        for (int section = 0; section < 2; ++section) {
            y = text(p, 200, y + (section == 0 ? 96 : 64), phrase(2, 3), section == 0 ? 96 : 64, ink, true) + 40;
            for (int i = 0; i < 4; ++i)
                y = text(p, 200, y + 30, phrase(6, 10), 30, ink, false) + 22;
            y += 80;
        }
        return image;
    }

    // Draws text with its baseline at y, smaller where it would not fit the width; returns y.
    int text(QPainter &p, int x, int y, const QString &s, int pixels, const QColor &color, bool bold)
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setBold(bold);
        f.setPixelSize(pixels);
        while (pixels > 10 && x + QFontMetrics(f).horizontalAdvance(s) > p.device()->width() - x)
            f.setPixelSize(--pixels);
        p.setFont(f);
        p.setPen(color);
        p.drawText(x, y, s);
        m_known->append(s);
        return y;
    }

    QStringList *m_known = nullptr;
};

// Text on colour: a whole screen of one colour or shade (a slide, a sign-in page) with light or
// dark text of 14 to 120 pixels, or a white page with a coloured title bar, button and banner.
class ColourPainter : RandomWords {
public:
    explicit ColourPainter(int seed) : RandomWords(seed) {}

    QImage paint(QStringList &known)
    {
        m_known = &known;
        return pick(3) == 0 ? page() : wholeScreen();
    }

private:
    static const std::vector<QColor> &backgrounds()
    {
        static const std::vector<QColor> colours = {
            QColor(0xc6, 0x28, 0x28), QColor(0xe5, 0x39, 0x35), QColor(0x15, 0x65, 0xc0), QColor(0x2e, 0x7d, 0x32),
            QColor(0xef, 0x6c, 0x00), QColor(0x6a, 0x1b, 0x9a), QColor(0x00, 0x89, 0x7b), QColor(0x61, 0x61, 0x61),
            QColor(0x80, 0x80, 0x80), QColor(0x9e, 0x9e, 0x9e)};
        return colours;
    }

    QImage wholeScreen()
    {
        const QColor background = backgrounds()[pick(backgrounds().size())];
        const int shade = qGray(background.rgb());
        // White text where it stands out, black where it does, either where both do.
        const QColor ink = shade > 150 || (shade > 85 && pick(2) == 0) ? QColor(Qt::black) : QColor(Qt::white);
        QImage image(1920, 1080, QImage::Format_RGB32);
        image.fill(background);
        QPainter p(&image);
        int y = 200;
        text(p, 120, y, phrase(1, 2), 120, ink, true);
        y += 120;
        for (int i = 0; i < 3; ++i, y += 60)
            text(p, 120, y, phrase(4, 7), 24, ink, false);
        for (int i = 0; i < 6; ++i, y += 26)
            text(p, 120, y, phrase(6, 10), 14, ink, false);
        return image;
    }

    QImage page()
    {
        QImage image(1920, 1080, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor bar = backgrounds()[pick(backgrounds().size())];
        p.fillRect(0, 0, 1920, 64, bar);
        text(p, 40, 42, phrase(2, 3), 24, Qt::white, true);
        int y = 140;
        for (int i = 0; i < 6; ++i, y += 30)
            text(p, 80, y, phrase(6, 10), 16, QColor(0x1d, 0x1d, 0x1f), false);
        y += 30;
        int x = 80;
        for (int i = 0; i < 3; ++i) {
            const QColor fill = backgrounds()[pick(backgrounds().size())];
            const QString label = phrase(1, 2);
            QFont f = font(18, false);
            const int width = QFontMetrics(f).horizontalAdvance(label) + 40;
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(x, y, width, 44), 6, 6);
            text(p, x + 20, y + 29, label, 18, Qt::white, false);
            x += width + 30;
        }
        y += 100;
        const QColor banner = backgrounds()[pick(backgrounds().size())];
        p.fillRect(0, y, 1920, 56, banner);
        text(p, 80, y + 36, phrase(6, 9), 22, Qt::white, false);
        return image;
    }

    QFont font(int pixels, bool bold) const
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(pixels);
        f.setBold(bold);
        return f;
    }
    void text(QPainter &p, int x, int y, const QString &s, int pixels, const QColor &color, bool bold)
    {
        p.setFont(font(pixels, bold));
        p.setPen(color);
        p.drawText(x, y, s);
        m_known->append(s);
    }

    QStringList *m_known = nullptr;
};

// The kinds of screenshot measured, each with its own recall.
enum Kind { light, dark, terminal, large, colour, kindCount };
const char *const kKindNames[kindCount] = {"light", "dark", "terminal", "large", "colour"};

struct Shot {
    QString path;
    Kind kind;
    QStringList words;
};

QStringList wordsOf(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

struct Score {
    qsizetype found[kindCount] = {}, known[kindCount] = {};
    double recall(Kind kind) const { return known[kind] ? double(found[kind]) / double(known[kind]) : 0; }
};

void score(Score &total, const Shot &shot, const QString &recognised)
{
    QHash<QString, int> seen;
    for (const QString &w : wordsOf(recognised))
        ++seen[w];
    for (const QString &w : shot.words) {
        ++total.known[shot.kind];
        if (seen.value(w) > 0) {
            --seen[w];
            ++total.found[shot.kind];
        }
    }
}

QList<Shot> g_shots;

struct Outcome {
    Score score;
    double shotsPerSecond = 0;
    // Processor time, all threads together, per shot.
    double coreSecondsPerShot = 0;
};

// Processor seconds of this process (`who` RUSAGE_SELF) or of its children that have ended.
double coreSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
Outcome g_ours, g_command;

// The grid: ink from black to white and in the colours of the colour kind, on white, light grey,
// mid grey, dark, black and five colours, on photo-like grounds (blurred noise in several
// palettes, one of them lightened behind dark text), on gradients (between two colours too) and on
// slides of a photo half and a text half; white and black text also
// with a soft shadow and with a thin outline over the photos and gradients; and pages of mixed
// inks, a coloured heading or coloured figures over grey body text or labels. At six sizes,
// regular and bold, in a font family of those installed picked for each shot. Each shot holds
// one ink on one ground in one weight at every size, a line or more of each with words of its
// own, as a heading over body text: the sizes do not share the words that are scored, nor the
// shades that a page-wide threshold would part.
namespace grid {

// How the letters stand out of a busy ground, as captions over photos do.
enum class Style { plain, shadow, outline };

struct Ink {
    const char *name;
    QColor colour;
    Style style = Style::plain;
    // A page of mixed inks: the lines under 56 px are in this shade (grey body text or labels
    // under a coloured heading or coloured figures), and regular whatever the shot's weight.
    QColor body = QColor();
    // The lines of 56 px and more are figures, as a dashboard's cards show them.
    bool figures = false;
};

// A slide: the colour on one half, a photo on the other (`palette`), the text on the plain half.
enum class Fill { plain, photo, gradient, slide };

struct Ground {
    const char *name;
    // The ground's mean shade, which decides whether an ink stands out from it.
    QColor colour;
    Fill fill = Fill::plain;
    // Of a photo: the colours of its noise; of a gradient: its two ends.
    std::vector<QColor> palette = {};
    // A photo seen through a light veil, as behind dark text on a page.
    bool lightened = false;
    // A slide's photo on its left half, the text on the right.
    bool photoLeft = false;
};

const std::vector<Ink> &inks()
{
    static const std::vector<Ink> all = {
        {"grey 0", QColor(0, 0, 0)},          {"grey 40", QColor(40, 40, 40)},
        {"grey 80", QColor(80, 80, 80)},      {"grey 100", QColor(100, 100, 100)},
        {"grey 120", QColor(120, 120, 120)},  {"grey 140", QColor(140, 140, 140)},
        {"grey 160", QColor(160, 160, 160)},  {"grey 180", QColor(180, 180, 180)},
        {"grey 220", QColor(220, 220, 220)},  {"grey 255", QColor(255, 255, 255)},
        {"#c62828", QColor(0xc6, 0x28, 0x28)}, {"#e53935", QColor(0xe5, 0x39, 0x35)},
        {"#e57373", QColor(0xe5, 0x73, 0x73)}, {"#ef6c00", QColor(0xef, 0x6c, 0x00)},
        {"#2e7d32", QColor(0x2e, 0x7d, 0x32)}, {"#00897b", QColor(0x00, 0x89, 0x7b)},
        {"#1565c0", QColor(0x15, 0x65, 0xc0)}, {"#6a1b9a", QColor(0x6a, 0x1b, 0x9a)},
        {"white, shadow", QColor(255, 255, 255), Style::shadow},
        {"white, outline", QColor(255, 255, 255), Style::outline},
        {"black, glow", QColor(0, 0, 0), Style::shadow},
        {"black, outline", QColor(0, 0, 0), Style::outline},
        {"#1565c0 over grey 100", QColor(0x15, 0x65, 0xc0), Style::plain, QColor(100, 100, 100)},
        {"#c62828 over grey 100", QColor(0xc6, 0x28, 0x28), Style::plain, QColor(100, 100, 100)},
        {"#2e7d32 over grey 120", QColor(0x2e, 0x7d, 0x32), Style::plain, QColor(120, 120, 120)},
        {"grey 128 over grey 80", QColor(128, 128, 128), Style::plain, QColor(80, 80, 80)},
        {"#e57373 over grey 180", QColor(0xe5, 0x73, 0x73), Style::plain, QColor(180, 180, 180)},
        {"#ef6c00 over #263238", QColor(0xef, 0x6c, 0x00), Style::plain, QColor(0x26, 0x32, 0x38)},
        {"#1565c0 figures over grey 120", QColor(0x15, 0x65, 0xc0), Style::plain, QColor(120, 120, 120), true},
        {"#2e7d32 figures over grey 120", QColor(0x2e, 0x7d, 0x32), Style::plain, QColor(120, 120, 120), true},
        {"#ef6c00 figures over grey 100", QColor(0xef, 0x6c, 0x00), Style::plain, QColor(100, 100, 100), true},
        {"#4dd0e1 figures over grey 160", QColor(0x4d, 0xd0, 0xe1), Style::plain, QColor(160, 160, 160), true},
    };
    return all;
}

const std::vector<Ground> &grounds()
{
    static const std::vector<Ground> all = {
        {"white", QColor(255, 255, 255)},     {"light grey", QColor(0xe0, 0xe0, 0xe0)},
        {"mid grey", QColor(0x80, 0x80, 0x80)}, {"dark #121212", QColor(0x12, 0x12, 0x12)},
        {"black", QColor(0, 0, 0)},           {"#c62828", QColor(0xc6, 0x28, 0x28)},
        {"#ef6c00", QColor(0xef, 0x6c, 0x00)}, {"#2e7d32", QColor(0x2e, 0x7d, 0x32)},
        {"#1565c0", QColor(0x15, 0x65, 0xc0)}, {"#6a1b9a", QColor(0x6a, 0x1b, 0x9a)},
        {"photo warm", QColor(0x9a, 0x6a, 0x48), Fill::photo,
         {QColor(0xd9, 0x8c, 0x3f), QColor(0x8c, 0x4a, 0x2f), QColor(0xf2, 0xc1, 0x6b), QColor(0x5a, 0x3a, 0x2a), QColor(0xb0, 0x60, 0x50)}},
        {"photo green-blue", QColor(0x4a, 0x78, 0x80), Fill::photo,
         {QColor(0x2f, 0x6f, 0x4f), QColor(0x6f, 0xa8, 0xdc), QColor(0x1f, 0x3f, 0x5f), QColor(0x9f, 0xc0, 0x7f), QColor(0x3a, 0x8a, 0x9a)}},
        {"photo dusk", QColor(0x4a, 0x3a, 0x60), Fill::photo,
         {QColor(0x2a, 0x1a, 0x4a), QColor(0x8a, 0x4a, 0x8a), QColor(0xe0, 0x80, 0x60), QColor(0x1a, 0x2a, 0x5a), QColor(0x60, 0x60, 0xa0)}},
        {"photo lightened", QColor(0xd8, 0xd8, 0xd0), Fill::photo,
         {QColor(0xd9, 0x8c, 0x3f), QColor(0x2f, 0x6f, 0x4f), QColor(0x6f, 0xa8, 0xdc), QColor(0x5a, 0x3a, 0x2a), QColor(0xe0, 0xe0, 0x80)}, true},
        {"gradient blue-purple", QColor(0x40, 0x40, 0xae), Fill::gradient, {QColor(0x15, 0x65, 0xc0), QColor(0x6a, 0x1b, 0x9a)}},
        {"gradient orange-pink", QColor(0xf0, 0x80, 0x70), Fill::gradient, {QColor(0xff, 0xb3, 0x47), QColor(0xe0, 0x40, 0x80)}},
        {"gradient light", QColor(0xee, 0xee, 0xf4), Fill::gradient, {QColor(0xff, 0xf3, 0xe0), QColor(0xd0, 0xe4, 0xf8)}},
        // Between two colours of far apart channels, near one grey shade.
        {"gradient blue-red", QColor(0x7d, 0x4f, 0x7a), Fill::gradient, {QColor(0x15, 0x65, 0xc0), QColor(0xe5, 0x39, 0x35)}},
        {"gradient orange-green", QColor(0xa6, 0xa4, 0x28), Fill::gradient, {QColor(0xff, 0x98, 0x00), QColor(0x4c, 0xaf, 0x50)}},
        {"gradient teal-pink", QColor(0x6c, 0x52, 0x6e), Fill::gradient, {QColor(0x00, 0x89, 0x7b), QColor(0xd8, 0x1b, 0x60)}},
        {"slide light, photo left", QColor(0xec, 0xef, 0xf1), Fill::slide,
         {QColor(0xd9, 0x8c, 0x3f), QColor(0x2f, 0x6f, 0x4f), QColor(0x6f, 0xa8, 0xdc), QColor(0x5a, 0x3a, 0x2a), QColor(0xe0, 0xe0, 0x80)},
         false, true},
        {"slide dark, photo right", QColor(0x26, 0x32, 0x38), Fill::slide,
         {QColor(0x2a, 0x1a, 0x4a), QColor(0x8a, 0x4a, 0x8a), QColor(0xe0, 0x80, 0x60), QColor(0x1a, 0x2a, 0x5a), QColor(0x60, 0x60, 0xa0)}},
    };
    return all;
}

// The families installed with the project's dependencies (fonts-dejavu-core, fonts-urw-base35).
const char *const kFamilies[] = {"DejaVu Sans", "DejaVu Serif", "Nimbus Sans", "Nimbus Roman",
                                 "C059",        "P052",         "URW Gothic",  "URW Bookman"};
constexpr int kFamilyCount = int(std::size(kFamilies));

constexpr int kSizes[] = {10, 14, 24, 56, 110, 200};
constexpr int kSizeCount = int(std::size(kSizes));
constexpr int kHeadingFrom = 56;
const char *const kWeights[] = {"regular", "bold"};

double luminance(const QColor &c)
{
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// Below this contrast ratio (of the web's accessibility rules) text and ground are one shade to
// a reader of grey: not a cell.
constexpr double kLeastContrast = 1.5;

bool contrasts(const QColor &ink, const QColor &ground)
{
    const double a = luminance(ink) + 0.05, b = luminance(ground) + 0.05;
    return std::max(a, b) / std::min(a, b) >= kLeastContrast;
}

// Shadows and outlines go over photos and gradients, as captions do; mixed inks on the pages of
// grey shades that web pages and dashboards are, and a slide's coloured title over its bullets.
bool applicable(const Ink &ink, const Ground &ground)
{
    if (ink.style != Style::plain)
        return (ground.fill == Fill::photo || ground.fill == Fill::gradient) && contrasts(ink.colour, ground.colour);
    if (ink.body.isValid()) {
        const bool page = ground.fill == Fill::plain && ground.colour.hsvSaturation() == 0;
        const bool slide = ground.fill == Fill::slide && !ink.figures;
        return (page || slide) && contrasts(ink.colour, ground.colour) && contrasts(ink.body, ground.colour);
    }
    return contrasts(ink.colour, ground.colour);
}

QString cellKey(int ink, int ground, int weight, int size)
{
    return QStringLiteral("%1\t%2\t%3\t%4").arg(inks()[ink].name, grounds()[ground].name, kWeights[weight]).arg(kSizes[size]);
}

struct Shot {
    QString path;
    int ink, ground, weight;
    int family = 0;
    // The words of each size.
    QStringList words[kSizeCount];
};

// Blurred noise of the palette's colours, coarse and fine together, as an out-of-focus photo.
void paintPhoto(QImage &image, const Ground &ground, int seed, QRect area)
{
    std::mt19937 random(seed);
    const auto noise = [&](QSize cells) {
        QImage small(cells, QImage::Format_RGB32);
        for (int y = 0; y < cells.height(); ++y)
            for (int x = 0; x < cells.width(); ++x) {
                const QColor c = ground.palette[random() % ground.palette.size()];
                small.setPixelColor(x, y, c.lighter(80 + int(random() % 41)));
            }
        return small.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const int across = std::max(2, 12 * area.width() / image.width());
    QPainter p(&image);
    p.drawImage(area.topLeft(), noise(QSize(across, 6)));
    p.setOpacity(0.45);
    p.drawImage(area.topLeft(), noise(QSize(4 * across, 20)));
    if (ground.lightened) {
        p.setOpacity(0.7);
        p.fillRect(image.rect(), Qt::white);
    }
}

// Where the text goes: all of the shot but a margin, or a slide's plain half.
QRect textArea(const Ground &ground, QSize size)
{
    if (ground.fill != Fill::slide)
        return QRect(40, 0, size.width() - 80, size.height());
    return QRect(ground.photoLeft ? size.width() / 2 + 40 : 40, 0, size.width() / 2 - 80, size.height());
}

void paintGround(QImage &image, const Ground &ground, int seed)
{
    switch (ground.fill) {
    case Fill::plain: image.fill(ground.colour); break;
    case Fill::photo: paintPhoto(image, ground, seed, image.rect()); break;
    case Fill::slide:
        image.fill(ground.colour);
        paintPhoto(image, ground, seed,
                   ground.photoLeft ? QRect(0, 0, image.width() / 2, image.height())
                       : QRect(image.width() / 2, 0, image.width() / 2, image.height()));
        break;
    case Fill::gradient: {
        QPainter p(&image);
        QLinearGradient gradient(0, 0, image.width(), image.height());
        gradient.setColorAt(0, ground.palette[0]);
        gradient.setColorAt(1, ground.palette[1]);
        p.fillRect(image.rect(), gradient);
        break;
    }
    }
}

// Draws `text` with its baseline at `at` in `ink`, with the style's soft shadow (dark under
// light letters, light under dark ones) or thin outline.
void drawText(QPainter &p, const QFont &font, QPoint at, const QString &text, const QColor &ink, Style style)
{
    const QColor under = qGray(ink.rgb()) > 128 ? QColor(0, 0, 0) : QColor(255, 255, 255);
    const int pixels = font.pixelSize();
    if (style == Style::shadow)
        testing_support::paintSoftShadow(p, font, at, text, under);
    if (style == Style::outline) {
        QPainterPath path;
        path.addText(at, font, text);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.strokePath(path, QPen(under, std::max(2.0, pixels / 28.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.fillPath(path, ink);
        p.restore();
        return;
    }
    p.setFont(font);
    p.setPen(ink);
    p.drawText(at, text);
}

class Painter : RandomWords {
public:
    explicit Painter(int seed) : RandomWords(seed), m_seed(seed) {}

    QImage paint(Shot &shot)
    {
        QImage image(1920, 820, QImage::Format_RGB32);
        paintGround(image, grounds()[shot.ground], m_seed);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        const Ink &ink = inks()[shot.ink];
        const Ground &ground = grounds()[shot.ground];
        const QRect area = textArea(ground, image.size());
        shot.family = pick(kFamilyCount);
        const QString family = QString::fromLatin1(kFamilies[shot.family]);
        int y = 20;
        for (int size = kSizeCount - 1; size >= 0; --size) {
            const int pixels = kSizes[size];
            const bool heading = pixels >= kHeadingFrom;
            QFont f(family);
            f.setPixelSize(pixels);
            f.setBold(shot.weight == 1 && (heading || !ink.body.isValid()));
            const QFontMetrics metrics(f);
            const bool figures = ink.figures && heading;
            const int lines = pixels <= 14 ? 3 : (pixels <= 24 ? 2 : 1);
            for (int line = 0; line < lines; ++line) {
                y += metrics.ascent();
                const QString gap = figures ? QStringLiteral("   ") : QStringLiteral(" ");
                // A slide's lines under its title are bullets.
                const QString bullet = ground.fill == Fill::slide && !heading ? QStringLiteral("\u2022 ") : QString();
                QStringList words;
                while (true) {
                    const QString next = figures ? figure() : unused();
                    QStringList longer = words;
                    longer.append(next);
                    if (metrics.horizontalAdvance(bullet + longer.join(gap)) > area.width() || longer.size() > 12) {
                        // The largest sizes take a shorter word rather than none.
                        if (words.isEmpty())
                            continue;
                        for (const QString &w : wordsOf(next))
                            m_used.remove(w);
                        break;
                    }
                    words = longer;
                }
                const QString text = bullet + words.join(gap);
                drawText(p, f, QPoint(area.left(), y), text, ink.body.isValid() && !heading ? ink.body : ink.colour, ink.style);
                shot.words[size].append(wordsOf(text));
                y += metrics.descent() + (heading ? pixels / 4 : pixels / 2);
            }
        }
        return image;
    }

private:
    // A word not yet on this shot, so that a word read at one size is never credited to another.
    QString unused()
    {
        while (true) {
            const QString w = word();
            if (!m_used.contains(w)) {
                m_used.insert(w);
                return w;
            }
        }
    }
    // A figure of a dashboard's card ("1,204", "37 min", "€ 3,915", "82 %"), none of its numbers
    // on the shot yet.
    QString figure()
    {
        while (true) {
            QString f;
            switch (pick(4)) {
            case 0: f = QStringLiteral("%1,%2").arg(1 + pick(9)).arg(100 + pick(900)); break;
            case 1: f = QStringLiteral("%1 min").arg(10 + pick(90)); break;
            case 2: f = QStringLiteral("\u20ac %1,%2").arg(1 + pick(9)).arg(100 + pick(900)); break;
            default: f = QStringLiteral("%1 %").arg(10 + pick(90)); break;
            }
            const QStringList parts = wordsOf(f);
            if (std::any_of(parts.cbegin(), parts.cend(), [&](const QString &w) { return m_used.contains(w) && w != QLatin1String("min"); }))
                continue;
            for (const QString &w : parts)
                m_used.insert(w);
            return f;
        }
    }
    QSet<QString> m_used;
    int m_seed;
};

QList<Shot> g_shots;

struct Cell {
    qsizetype found = 0, known = 0;
    // Words read more often than the picture shows them: a line that two readings stand for,
    // given twice.
    qsizetype twice = 0;
};

// Words found and known per cell.
struct Tally {
    QHash<QString, Cell> cells;
    double coreSecondsPerShot = 0;
};

void scoreShot(Tally &tally, const Shot &shot, const QString &recognised)
{
    QHash<QString, int> seen, shown;
    for (const QString &w : wordsOf(recognised))
        ++seen[w];
    for (const QStringList &words : shot.words)
        for (const QString &w : words)
            ++shown[w];
    for (int size = 0; size < kSizeCount; ++size) {
        Cell &cell = tally.cells[cellKey(shot.ink, shot.ground, shot.weight, size)];
        for (const QString &w : shot.words[size]) {
            // Counted once, in the first size that shows the word.
            if (shown.value(w) > 0 && seen.value(w) > shown.value(w))
                cell.twice += seen.value(w) - shown.value(w);
            shown.remove(w);
        }
        for (const QString &w : shot.words[size]) {
            ++cell.known;
            if (seen.value(w) > 0) {
                --seen[w];
                ++cell.found;
            }
        }
    }
}

void save(const Tally &tally, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(QStringLiteral("# core-s/shot\t%1\n").arg(tally.coreSecondsPerShot).toUtf8());
    QStringList keys = tally.cells.keys();
    keys.sort();
    for (const QString &key : keys) {
        const Cell cell = tally.cells.value(key);
        file.write(QStringLiteral("%1\t%2\t%3\t%4\n").arg(key).arg(cell.found).arg(cell.known).arg(cell.twice).toUtf8());
    }
}

std::optional<Tally> load(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Tally tally;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(raw).split(QLatin1Char('\t'));
        if (fields.size() == 2 && fields[0] == QLatin1String("# core-s/shot"))
            tally.coreSecondsPerShot = fields[1].toDouble();
        else if (fields.size() == 6 || fields.size() == 7)
            tally.cells.insert(fields.mid(0, 4).join(QLatin1Char('\t')),
                               {fields[4].toLongLong(), fields[5].toLongLong(), fields.value(6).toLongLong()});
    }
    return tally;
}

QString envPath(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

Tally readOurs()
{
    const double cpu = coreSeconds(RUSAGE_SELF);
    QList<QFuture<ocr::Recognition>> futures;
    for (const Shot &shot : g_shots)
        futures.append(ocr::recognize(shot.path));
    Tally tally;
    for (qsizetype i = 0; i < futures.size(); ++i)
        scoreShot(tally, g_shots[i], futures[i].result().text);
    tally.coreSecondsPerShot = (coreSeconds(RUSAGE_SELF) - cpu) / double(std::max<qsizetype>(1, g_shots.size()));
    return tally;
}

// The command with one thread each, as many at once as our readers.
Tally readWithCommand(int workers)
{
    QProcessEnvironment single = QProcessEnvironment::systemEnvironment();
    single.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    const double cpu = coreSeconds(RUSAGE_CHILDREN);
    Tally tally;
    qsizetype next = 0;
    QList<std::pair<qsizetype, QProcess *>> running;
    while (next < g_shots.size() || !running.isEmpty()) {
        while (running.size() < workers && next < g_shots.size()) {
            auto *process = new QProcess;
            process->setProcessEnvironment(single);
            process->start(QStringLiteral("tesseract"), {g_shots[next].path, QStringLiteral("stdout")});
            running.append({next++, process});
        }
        auto [index, process] = running.takeFirst();
        process->waitForFinished(-1);
        scoreShot(tally, g_shots[index], QString::fromUtf8(process->readAllStandardOutput()));
        delete process;
    }
    tally.coreSecondsPerShot = (coreSeconds(RUSAGE_CHILDREN) - cpu) / double(std::max<qsizetype>(1, g_shots.size()));
    return tally;
}

// Percent of a cell's words, or a negative number where the tally has no such cell.
double recall(const Tally *tally, const QString &key)
{
    if (!tally || !tally->cells.contains(key))
        return -1;
    const auto [found, known, twice] = tally->cells.value(key);
    return known ? 100.0 * double(found) / double(known) : -1;
}

QString percent(double value)
{
    return value < 0 ? QStringLiteral("") : QString::number(value, 'f', 0);
}

// Mean recall of the cells each group holds, words weighed alike.
struct Sums {
    qsizetype found[3] = {}, known[3] = {};
    void add(int column, const Tally *tally, const QString &key)
    {
        if (!tally || !tally->cells.contains(key))
            return;
        found[column] += tally->cells.value(key).found;
        known[column] += tally->cells.value(key).known;
    }
    QString cell(int column) const
    {
        return known[column] ? QString::number(100.0 * double(found[column]) / double(known[column]), 'f', 1) : QString();
    }
};

void report(const Tally &ours, const Tally *before, const Tally *command)
{
    const Tally *columns[3] = {&ours, before, command};
    std::printf("\n%lld grid shots (%d cells each), ours %.2f core-s/shot", qlonglong(g_shots.size()), kSizeCount,
                ours.coreSecondsPerShot);
    if (before)
        std::printf(", before %.2f", before->coreSecondsPerShot);
    if (command)
        std::printf(", command (1 thread) %.2f", command->coreSecondsPerShot);
    std::printf("\n\nWord recall (%%) by size and weight: ours / before / command; cells below the command's 90%% or more by more than 5 points, cells below before\n\n");
    std::printf("| size | weight | ours | before | command | cells | below command | below before |\n|---|---|---|---|---|---|---|---|\n");
    QStringList broken;
    for (int size = 0; size < kSizeCount; ++size) {
        for (int weight = 0; weight < 2; ++weight) {
            Sums sums;
            int cells = 0, belowCommand = 0, belowBefore = 0;
            for (const Shot &shot : g_shots) {
                if (shot.weight != weight)
                    continue;
                const QString key = cellKey(shot.ink, shot.ground, weight, size);
                ++cells;
                for (int c = 0; c < 3; ++c)
                    sums.add(c, columns[c], key);
                const double o = recall(&ours, key), b = recall(before, key), t = recall(command, key);
                const bool underCommand = t >= 90 && o < t - 5;
                const bool underBefore = b >= 0 && o < b;
                belowCommand += underCommand;
                belowBefore += underBefore;
                if (underCommand || underBefore)
                    broken.append(QStringLiteral("| %1 | %2 | %3 | %4 |").arg(key.split(QLatin1Char('\t')).join(QStringLiteral(" | ")), percent(o), percent(b), percent(t)));
            }
            std::printf("| %d | %s | %s | %s | %s | %d | %d | %d |\n", kSizes[size], kWeights[weight], qPrintable(sums.cell(0)),
                        qPrintable(sums.cell(1)), qPrintable(sums.cell(2)), cells, belowCommand, belowBefore);
        }
    }
    const auto byGroup = [&](const char *title, int count, auto nameOf, auto belongs) {
        std::printf("\n| %s | ours | before | command | ours, 56 px and up | before, 56 px and up | command, 56 px and up |\n|---|---|---|---|---|---|---|\n", title);
        for (int g = 0; g < count; ++g) {
            Sums all, large;
            bool any = false;
            for (const Shot &shot : g_shots) {
                if (!belongs(shot, g))
                    continue;
                any = true;
                for (int size = 0; size < kSizeCount; ++size) {
                    const QString key = cellKey(shot.ink, shot.ground, shot.weight, size);
                    for (int c = 0; c < 3; ++c) {
                        all.add(c, columns[c], key);
                        if (kSizes[size] >= 56)
                            large.add(c, columns[c], key);
                    }
                }
            }
            if (any)
                std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", nameOf(g), qPrintable(all.cell(0)), qPrintable(all.cell(1)),
                            qPrintable(all.cell(2)), qPrintable(large.cell(0)), qPrintable(large.cell(1)), qPrintable(large.cell(2)));
        }
    };
    byGroup("ink", int(inks().size()), [](int g) { return inks()[g].name; }, [](const Shot &s, int g) { return s.ink == g; });
    byGroup("ground", int(grounds().size()), [](int g) { return grounds()[g].name; },
            [](const Shot &s, int g) { return s.ground == g; });
    byGroup("family", kFamilyCount, [](int g) { return kFamilies[g]; }, [](const Shot &s, int g) { return s.family == g; });
    std::printf("\nCells below the command (where it reads 90%% or more) by more than 5 points, or below before: %lld\n\n",
                qlonglong(broken.size()));
    if (!broken.isEmpty())
        std::printf("| ink | ground | weight | size | ours | before | command |\n|---|---|---|---|---|---|---|\n%s\n",
                    qPrintable(broken.join(QLatin1Char('\n'))));
    // Words read more often than shown: in all, and the cells where ours reads any so.
    qsizetype twice[3] = {};
    int twiceCells[3] = {};
    QStringList repeated;
    for (const Shot &shot : g_shots)
        for (int size = 0; size < kSizeCount; ++size) {
            const QString key = cellKey(shot.ink, shot.ground, shot.weight, size);
            for (int c = 0; c < 3; ++c) {
                const qsizetype n = columns[c] ? columns[c]->cells.value(key).twice : 0;
                twice[c] += n;
                twiceCells[c] += n > 0;
            }
            if (ours.cells.value(key).twice > 0) {
                const auto count = [&](const Tally *tally) {
                    return tally && tally->cells.contains(key) ? QString::number(tally->cells.value(key).twice) : QString();
                };
                repeated.append(QStringLiteral("| %1 | %2 | %3 | %4 |")
                                    .arg(key.split(QLatin1Char('\t')).join(QStringLiteral(" | ")), count(&ours), count(before),
                                         count(command)));
            }
        }
    std::printf("\nWords read more often than the picture shows them: ours %lld in %d cells, before %lld in %d, command %lld in %d\n",
                qlonglong(twice[0]), twiceCells[0], qlonglong(twice[1]), twiceCells[1], qlonglong(twice[2]), twiceCells[2]);
    if (!repeated.isEmpty())
        std::printf("\n| ink | ground | weight | size | ours | before | command |\n|---|---|---|---|---|---|---|\n%s\n",
                    qPrintable(repeated.join(QLatin1Char('\n'))));
}

// Every cell (LUMBRIX_OCR_BENCH_GRID=1), or every n-th shot of them (=n), read by ours; by the
// command unless a saved reading of it is given; beside a saved reading of an earlier build.
int run(const QString &folder)
{
    const int every = std::max(1, qEnvironmentVariableIntValue("LUMBRIX_OCR_BENCH_GRID"));
    const QRegularExpression only(envPath("LUMBRIX_OCR_BENCH_GRID_ONLY"));
    // Captions over photos and pages of mixed inks in both weights; the other pairs in one,
    // regular and bold by turns.
    int index = 0, pair = 0;
    for (int ink = 0; ink < int(inks().size()); ++ink) {
        for (int ground = 0; ground < int(grounds().size()); ++ground) {
            if (!applicable(inks()[ink], grounds()[ground]))
                continue;
            const bool both = inks()[ink].style != Style::plain || inks()[ink].body.isValid();
            for (int weight = 0; weight < 2; ++weight) {
                if (!both && weight != pair % 2)
                    continue;
                if (index++ % every != 0)
                    continue;
                const QString name = QStringLiteral("grid-%1-%2-on-%3-%4.png")
                                         .arg(index - 1, 4, 10, QLatin1Char('0'))
                                         .arg(QString::fromLatin1(inks()[ink].name), QString::fromLatin1(grounds()[ground].name),
                                              QString::fromLatin1(kWeights[weight]))
                                         .remove(QLatin1Char('#'))
                                         .remove(QLatin1Char(','))
                                         .replace(QLatin1Char(' '), QLatin1Char('-'));
                if (!only.pattern().isEmpty() && !only.match(name).hasMatch())
                    continue;
                Shot shot{folder + QLatin1Char('/') + name, ink, ground, weight, 0, {}};
                const QImage image = Painter(5000 + index - 1).paint(shot);
                image.save(shot.path);
                g_shots.append(shot);
            }
            ++pair;
        }
    }
    std::printf("%lld grid shots of 1920 x 820 (of %d in the grid), %d readers\n", qlonglong(g_shots.size()), index,
                ocr::pool().maxThreadCount());
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    // Only the command's cells, to be saved for later runs.
    const bool commandOnly = qEnvironmentVariableIntValue("LUMBRIX_OCR_BENCH_GRID_COMMAND_ONLY") == 1;
    const Tally ours = commandOnly ? Tally() : readOurs();
    std::printf("ours: %.0f s\n", clock.elapsed() / 1000.0);
    if (const QString out = envPath("LUMBRIX_OCR_BENCH_GRID_OUT"); !out.isEmpty())
        save(ours, out);
    const QString commandPath = envPath("LUMBRIX_OCR_BENCH_GRID_COMMAND");
    std::optional<Tally> command = load(commandPath);
    if (!command && qEnvironmentVariableIntValue("LUMBRIX_OCR_BENCH_GRID_NO_COMMAND") != 1) {
        clock.restart();
        command = readWithCommand(ocr::pool().maxThreadCount());
        std::printf("command: %.0f s\n", clock.elapsed() / 1000.0);
        if (!commandPath.isEmpty())
            save(*command, commandPath);
    }
    const std::optional<Tally> before = load(envPath("LUMBRIX_OCR_BENCH_GRID_BEFORE"));
    report(ours, before ? &*before : nullptr, command ? &*command : nullptr);
    return 0;
}

} // namespace grid


void BM_Lumbrix(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpu = coreSeconds(RUSAGE_SELF);
        QList<QFuture<ocr::Recognition>> futures;
        for (const Shot &shot : g_shots)
            futures.append(ocr::recognize(shot.path));
        Score total;
        for (qsizetype i = 0; i < futures.size(); ++i)
            score(total, g_shots[i], futures[i].result().text);
        g_ours = {total, g_shots.size() / (clock.nsecsElapsed() / 1e9),
                  (coreSeconds(RUSAGE_SELF) - cpu) / double(g_shots.size())};
    }
    state.counters["shots_per_s"] = g_ours.shotsPerSecond;
    state.counters["core_s_per_shot"] = g_ours.coreSecondsPerShot;
    for (int kind = 0; kind < kindCount; ++kind)
        state.counters[std::string("recall_") + kKindNames[kind]] = g_ours.score.recall(Kind(kind));
}

void BM_TesseractCommand(benchmark::State &state)
{
    const int workers = ocr::pool().maxThreadCount();
    QProcessEnvironment defaults = QProcessEnvironment::systemEnvironment();
    defaults.remove(QStringLiteral("OMP_THREAD_LIMIT"));
    if (qEnvironmentVariableIntValue("LUMBRIX_OCR_BENCH_COMMAND_SINGLE_THREAD") == 1)
        defaults.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpu = coreSeconds(RUSAGE_CHILDREN);
        Score total;
        qsizetype next = 0;
        QList<std::pair<qsizetype, QProcess *>> running;
        while (next < g_shots.size() || !running.isEmpty()) {
            while (running.size() < workers && next < g_shots.size()) {
                auto *process = new QProcess;
                process->setProcessEnvironment(defaults);
                process->start(QStringLiteral("tesseract"), {g_shots[next].path, QStringLiteral("stdout")});
                running.append({next++, process});
            }
            auto [index, process] = running.takeFirst();
            process->waitForFinished(-1);
            score(total, g_shots[index], QString::fromUtf8(process->readAllStandardOutput()));
            delete process;
        }
        g_command = {total, g_shots.size() / (clock.nsecsElapsed() / 1e9),
                     (coreSeconds(RUSAGE_CHILDREN) - cpu) / double(g_shots.size())};
    }
    state.counters["shots_per_s"] = g_command.shotsPerSecond;
    state.counters["core_s_per_shot"] = g_command.coreSecondsPerShot;
    for (int kind = 0; kind < kindCount; ++kind)
        state.counters[std::string("recall_") + kKindNames[kind]] = g_command.score.recall(Kind(kind));
}

} // namespace

int main(int argc, char **argv)
{
    // As the program does before anything else.
    process_start::prepare();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir temporary;
    const QString folder = qEnvironmentVariableIsEmpty("LUMBRIX_OCR_BENCH_DIR")
        ? temporary.path()
        : QString::fromLocal8Bit(qgetenv("LUMBRIX_OCR_BENCH_DIR"));
    QDir().mkpath(folder);
    if (const int workers = qEnvironmentVariableIntValue("LUMBRIX_OCR_BENCH_WORKERS"); workers > 0)
        ocr::pool().setMaxThreadCount(workers);
    if (const QString one = QString::fromLocal8Bit(qgetenv("LUMBRIX_OCR_BENCH_READ")); !one.isEmpty()) {
        std::printf("%s\n", qPrintable(ocr::recognizeFile(one).text));
        return 0;
    }
    if (!qEnvironmentVariableIsEmpty("LUMBRIX_OCR_BENCH_GRID"))
        return grid::run(folder);
    const int count = qEnvironmentVariableIsEmpty("LUMBRIX_OCR_BENCH_SHOTS")
        ? 50
        : qEnvironmentVariableIntValue("LUMBRIX_OCR_BENCH_SHOTS");
    for (int i = 0; i < count; ++i) {
        const Kind kind = Kind(i % kindCount);
        QStringList known;
        const QImage image = kind == terminal ? TerminalPainter(1000 + i).paint(known)
            : kind == large                   ? LargeTextPainter(1000 + i).paint(known)
            : kind == colour                  ? ColourPainter(1000 + i).paint(known)
                                              : ShotPainter(1000 + i, kind == dark).paint(known);
        const QString path = QStringLiteral("%1/shot-%2-%3.png").arg(folder).arg(i, 2, 10, QLatin1Char('0')).arg(kKindNames[kind]);
        image.save(path);
        QFile truth(path + QStringLiteral(".txt"));
        if (truth.open(QIODevice::WriteOnly))
            truth.write(known.join(QLatin1Char('\n')).toUtf8());
        g_shots.append({path, kind, wordsOf(known.join(QLatin1Char(' ')))});
    }

    benchmark::RegisterBenchmark("ocr/lumbrix", BM_Lumbrix)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("ocr/tesseract_command", BM_TesseractCommand)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%d shots of 1920 x 1080 (a third of the large-text ones 3840 x 2160), %d parallel workers each\n",
                count, ocr::pool().maxThreadCount());
    std::printf("%-22s %12s %12s %12s %12s %12s %12s %12s\n", "", "recall light", "recall dark", "terminal",
                "large text", "colour", "shots/s", "core-s/shot");
    const char *command = qEnvironmentVariableIntValue("LUMBRIX_OCR_BENCH_COMMAND_SINGLE_THREAD") == 1
        ? "tesseract, 1 thread"
        : "tesseract command";
    for (const auto &[name, outcome] : {std::pair{"lumbrix", g_ours}, std::pair{command, g_command}})
        std::printf("%-22s %11.1f%% %11.1f%% %11.1f%% %11.1f%% %11.1f%% %12.2f %12.2f\n", name,
                    100 * outcome.score.recall(light), 100 * outcome.score.recall(dark),
                    100 * outcome.score.recall(terminal), 100 * outcome.score.recall(large),
                    100 * outcome.score.recall(colour), outcome.shotsPerSecond, outcome.coreSecondsPerShot);
    if (g_command.shotsPerSecond > 0)
        std::printf("throughput ratio (lumbrix / command): %.2f\n", g_ours.shotsPerSecond / g_command.shotsPerSecond);
    return 0;
}
