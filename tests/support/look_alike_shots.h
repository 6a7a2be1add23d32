// Screenshot-like pictures drawn for the near-duplicate tests: terminals of
// different text, pages of one site, a blank page, and the kinds of copy a
// library gathers (re-encoded, resized, marked with a line, cropped).
#pragma once

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStringList>

namespace testing_support::shots {

// The text lines for terminal(): four terminals whose layout is the same and whose text differs.
inline const QStringList manPage = {
    "LS(1)                      User Commands                     LS(1)", "", "NAME",
    "       ls - list directory contents", "", "SYNOPSIS", "       ls [OPTION]... [FILE]...", "", "DESCRIPTION",
    "       List  information  about  the FILEs (the current directory by default).",
    "       Sort entries alphabetically if none of -cftuvSUX nor --sort is specified.", "",
    "       Mandatory arguments to long options are mandatory for short options too.", "", "       -a, --all",
    "              do not ignore entries starting with .", "", "       -A, --almost-all",
    "              do not list implied . and ..", "", "       --author",
    "              with -l, print the author of each file", "", "       -b, --escape",
    "              print C-style escapes for nongraphic characters", "", "       --block-size=SIZE",
    "              with -l, scale sizes by SIZE when printing them;",
    "              e.g., '--block-size=M'; see SIZE format below", "",
    " Manual page ls(1) line 1 (press h for help or q to quit)"};
inline const QStringList header = {
    "/* Define ISO C stdio on top of C++ iostreams.", "   Copyright (C) 1991-2022 Free Software Foundation, Inc.", "",
    "#ifndef _STDIO_H", "#define _STDIO_H\t1", "", "#define __GLIBC_INTERNAL_STARTING_HEADER_IMPLEMENTATION",
    "#include <bits/libc-header-start.h>", "", "__BEGIN_DECLS", "", "#define __need_size_t", "#define __need_NULL",
    "#include <stddef.h>", "", "#define __need___va_list", "#include <stdarg.h>", "", "#include <bits/types.h>",
    "#include <bits/types/__fpos_t.h>", "#include <bits/types/__fpos64_t.h>", "#include <bits/types/__FILE.h>",
    "#include <bits/types/FILE.h>", "#include <bits/types/struct_FILE.h>", "", "#ifdef __USE_GNU",
    "# include <bits/types/cookie_io_functions_t.h>", "#endif", "",
    "/* The type of the second argument to `fgetpos' and `fsetpos'.  */", "#ifndef __USE_FILE_OFFSET64",
    "typedef __fpos_t fpos_t;", "#else", "typedef __fpos64_t fpos_t;", "#endif"};
inline const QStringList session = {
    "deploy@web-01:~$ git pull --rebase", "remote: Enumerating objects: 42, done.",
    "remote: Counting objects: 100% (42/42), done.", "Unpacking objects: 100% (27/27), 4.10 KiB | 1.02 MiB/s, done.",
    "From example.org:acme/site", "   3f1c2aa..9b7e0d1  main -> origin/main", "Updating 3f1c2aa..9b7e0d1",
    "Fast-forward", " src/app.py       | 12 ++++++----", " templates/base.html |  3 ++-",
    " 2 files changed, 9 insertions(+), 6 deletions(-)", "deploy@web-01:~$ systemctl restart site",
    "deploy@web-01:~$ journalctl -u site -n 5", "Dec 16 06:41:02 web-01 site[811]: Started Gunicorn 21.2.0",
    "Dec 16 06:41:02 web-01 site[811]: Listening at: http://127.0.0.1:8000",
    "Dec 16 06:41:02 web-01 site[811]: Using worker: sync",
    "Dec 16 06:41:02 web-01 site[813]: Booting worker with pid: 813",
    "Dec 16 06:41:03 web-01 site[814]: Booting worker with pid: 814", "deploy@web-01:~$ df -h /",
    "Filesystem      Size  Used Avail Use% Mounted on", "/dev/vda1        40G   17G   21G  45% /",
    "deploy@web-01:~$ "};
inline const QStringList logs = {
    "2026-12-16 06:12:44,101 INFO  [main] Starting indexer v3.4.1",
    "2026-12-16 06:12:44,230 INFO  [main] Loaded 1284 documents from cache",
    "2026-12-16 06:12:45,002 WARN  [pool-2] Slow query: 812 ms SELECT * FROM orders WHERE",
    "2026-12-16 06:12:45,090 INFO  [pool-2] Batch 1/12 committed",
    "2026-12-16 06:12:46,311 INFO  [pool-1] Batch 2/12 committed",
    "2026-12-16 06:12:47,870 ERROR [pool-3] Connection reset by peer", "java.net.SocketException: Connection reset",
    "    at java.base/sun.nio.ch.NioSocketImpl.implRead(NioSocketImpl.java:328)",
    "    at java.base/java.net.Socket$SocketInputStream.read(Socket.java:1099)",
    "2026-12-16 06:12:48,004 INFO  [pool-3] Retrying in 2 s", "2026-12-16 06:12:50,117 INFO  [pool-3] Batch 3/12 committed",
    "2026-12-16 06:12:51,560 INFO  [pool-1] Batch 4/12 committed"};

// The paragraphs of three articles for page(), so pages of one site can differ only in their text.
inline const QStringList carrier = {
    "Shares in the regional carrier rose sharply on Tuesday after the company reported a third consecutive quarter "
    "of record passenger numbers, beating the forecasts of most analysts.",
    "The airline said demand on its domestic routes had recovered faster than expected, and that bookings for the "
    "holiday season were already ahead of last year's.",
    "Its chief executive, speaking on a call with investors, warned that fuel costs remained a concern and that the "
    "company would not add capacity until the new fleet arrives next spring."};
inline const QStringList council = {
    "The city council voted late on Monday to extend the pilot scheme for car-free Sundays to every district, "
    "despite objections from shop owners on the high street.",
    "Supporters point to a fall in air pollution measured at the central station since the scheme began, while "
    "critics say footfall on those days dropped by a fifth.",
    "A final decision on making the scheme permanent is expected after a public consultation that opens next month "
    "and runs until the end of March.",
    "Residents can comment online or at the town hall."};
inline const QStringList battery = {
    "Researchers at the university have built a battery that keeps ninety per cent of its capacity after ten "
    "thousand cycles, they said in a paper published on Thursday.",
    "The design replaces the liquid electrolyte with a ceramic layer thinner than a human hair.",
    "Manufacturers have been cautious: the material is brittle and costly to produce at scale, and the team has so "
    "far made cells only the size of a coin."};

// A 1280×800 window with a 28-pixel title bar. Baselines start at y 48 and step 18 pixels, so 42
// lines fit (48 + 41 × 18 = 786) and later lines fall past the bottom edge.
inline QImage terminal(const QStringList &lines, bool dark)
{
    QImage image(1280, 800, QImage::Format_RGB32);
    // dark picks a dark background with light text, otherwise a light background with dark text;
    // the bar and the text pen follow the same choice.
    image.fill(QColor(dark ? 0x1e1e1e : 0xfafafa));
    QPainter p(&image);
    p.fillRect(0, 0, image.width(), 28, QColor(dark ? 0x333333 : 0xdddddd));
    p.setPen(dark ? QColor(0xcccccc) : QColor(0x222222));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    p.drawText(QRect(0, 0, image.width(), 28), Qt::AlignCenter, QStringLiteral("Terminal"));
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(14);
    p.setFont(mono);
    p.setPen(dark ? QColor(0xd0d0d0) : QColor(0x202020));
    int y = 48;
    for (const QString &line : lines) {
        p.drawText(8, y, line);
        y += 18;
    }
    return image;
}

// The browser's chrome alone: what a page shows before it loads.
inline QImage blankPage()
{
    // A grey bar 72 pixels high with a white address field inset 90 pixels from each side.
    QImage image(1280, 800, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(0, 0, image.width(), 72, QColor(0xe8e8e8));
    p.fillRect(90, 40, image.width() - 180, 24, Qt::white);
    return image;
}

// An article of one news site: the same bar, menu and sidebar on every page.
inline QImage page(const QString &title, const QStringList &paragraphs, bool picture)
{
    // Starts from blankPage, so every page shares the chrome pixels exactly.
    QImage image = blankPage();
    QPainter p(&image);
    // The site's blue bar sits just under the chrome, at rows 72 to 127.
    p.fillRect(0, 72, image.width(), 56, QColor(0x1f4e8c));
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(18);
    sans.setBold(true);
    p.setFont(sans);
    p.setPen(Qt::white);
    p.drawText(24, 108, QStringLiteral("The Daily Ledger"));
    sans.setBold(false);
    sans.setPixelSize(14);
    p.setFont(sans);
    // Five menu items from x 700 in steps of 100; the last starts at 1100, inside the 1280-pixel
    // width.
    int x = 700;
    for (const char *item : {"News", "Business", "Tech", "Culture", "Opinion"}) {
        p.drawText(x, 106, QString::fromLatin1(item));
        x += 100;
    }
    p.setPen(QColor(0x1f4e8c));
    // The sidebar links start at y 170 and step 28 pixels, all in the site colour.
    int y = 170;
    for (const char *item : {"Latest", "Most read", "Newsletters", "Podcasts", "Archive"}) {
        p.drawText(24, y, QString::fromLatin1(item));
        y += 28;
    }
    QFont head(QStringLiteral("DejaVu Serif"));
    head.setPixelSize(30);
    head.setBold(true);
    p.setFont(head);
    p.setPen(QColor(0x111111));
    // The title wraps inside an 820×80 box, room for about two lines of 30-pixel text.
    p.drawText(QRect(220, 150, 820, 80), Qt::TextWordWrap, title);
    y = 250;
    // The picture fills 820×220 with a darker inner block and pushes the body down by 240 pixels.
    if (picture) {
        p.fillRect(220, y, 820, 220, QColor(0x7a9a6a));
        p.fillRect(500, y + 60, 260, 160, QColor(0x4a5a3a));
        y += 240;
    }
    QFont body(QStringLiteral("DejaVu Serif"));
    body.setPixelSize(15);
    p.setFont(body);
    p.setPen(QColor(0x333333));
    // The article runs to the bottom of the window.
    for (int i = 0; y < image.height(); i = (i + 1) % int(paragraphs.size())) {
        QRect bound;
        // bound receives the height the wrapped paragraph took, so the next one starts 16 pixels
        // below it.
        p.drawText(QRect(220, y, 820, 400), Qt::TextWordWrap, paragraphs[i], &bound);
        y += bound.height() + 16;
    }
    return image;
}

// One line of a note on a white card, as a notes app shows it.
inline QImage card(const QString &line)
{
    // A 1200×400 grey backdrop with a white card inset 60 pixels on each side.
    QImage image(1200, 400, QImage::Format_RGB32);
    image.fill(QColor(0xf2f2f2));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0xd8d8d8));
    p.setBrush(Qt::white);
    // The half-pixel offsets put the 1-pixel antialiased border on pixel centres, so it stays
    // sharp.
    p.drawRoundedRect(QRectF(60.5, 60.5, 1080, 280), 14, 14);
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(28);
    p.setFont(sans);
    p.setPen(QColor(0x202020));
    // The line is centred vertically within the card's height and starts 50 pixels inside its left
    // edge.
    p.drawText(QRect(110, 60, 1000, 280), Qt::AlignVCenter | Qt::AlignLeft, line);
    return image;
}

// A chat's page and the contact's header above the messages.
inline void chatHeader(QPainter &p, const QImage &image)
{
    // Fills the whole image, which matters because chat and chatThread create their images without
    // filling them.
    p.fillRect(image.rect(), QColor(0xeef1f5));
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(0, 0, image.width(), 64, Qt::white);
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(18);
    sans.setBold(true);
    p.setFont(sans);
    p.setPen(QColor(0x111111));
    // A fixed contact name beside a 40-pixel blue circle for the avatar. The painter is left with
    // no pen and a blue brush, which the next drawing inherits.
    p.drawText(80, 40, QStringLiteral("Anna Berg"));
    p.setBrush(QColor(0x5b8def));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(20, 12, 40, 40));
}

// A chat with one contact: the same header and field, another last message.
inline QImage chat(const QString &message)
{
    // Created unfilled, and every pixel is then covered by chatHeader.
    QImage image(900, 600, QImage::Format_RGB32);
    QPainter p(&image);
    chatHeader(p, image);
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(16);
    p.setFont(sans);
    p.setBrush(QColor(0x2f80ed));
    // Drawn with the pen chatHeader left off, so the bubble has no outline.
    p.drawRoundedRect(QRectF(380, 400, 480, 56), 18, 18);
    p.setPen(Qt::white);
    // The message is centred vertically in the bubble and inset 20 pixels from its left edge; only
    // this text differs between chats.
    p.drawText(QRect(400, 400, 450, 56), Qt::AlignVCenter | Qt::AlignLeft, message);
    p.setPen(QColor(0xc8c8c8));
    p.setBrush(Qt::white);
    // The input field at the bottom, the same in every chat.
    p.drawRoundedRect(QRectF(20.5, 520.5, 860, 52), 26, 26);
    p.setPen(QColor(0x8a8a8a));
    p.drawText(QRect(48, 520, 700, 52), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Type a message"));
    return image;
}

// A desktop notification: the same application, another title and body.
inline QImage notification(const QString &title, const QString &body)
{
    // A 720×160 dark panel. Only the title, at baseline 80, and the body, at baseline 116, change;
    // the icon and the caption stay fixed.
    QImage image(720, 160, QImage::Format_RGB32);
    image.fill(QColor(0x2b2b2b));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x4a154b));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(24, 40, 80, 80), 16, 16);
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(15);
    p.setFont(sans);
    p.setPen(QColor(0xa0a0a0));
    p.drawText(130, 44, QStringLiteral("Chat · now"));
    sans.setPixelSize(20);
    sans.setBold(true);
    p.setFont(sans);
    p.setPen(QColor(0xf0f0f0));
    p.drawText(130, 80, title);
    sans.setBold(false);
    sans.setPixelSize(18);
    p.setFont(sans);
    p.drawText(130, 116, body);
    return image;
}

// A contact form filled in: the same labels and fields, other values.
inline QImage form(const QStringList &values)
{
    // Four labelled fields 110 pixels apart from y 40, and a Send button at the bottom right.
    QImage image(800, 560, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(16);
    p.setFont(sans);
    const QStringList labels = {"Full name", "Email", "Company", "Message"};
    for (int i = 0; i < labels.size(); ++i) {
        const int y = 40 + i * 110;
        p.setPen(QColor(0x444444));
        p.drawText(60, y + 16, labels[i]);
        p.setPen(QColor(0xb0b0b0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(60, y + 28, 680, 44);
        p.setPen(QColor(0x111111));
        // values.value(i) gives an empty string for a missing index, so a short list leaves the
        // later fields blank, and values past the fourth are not drawn.
        p.drawText(QRect(74, y + 28, 660, 44), Qt::AlignVCenter | Qt::AlignLeft, values.value(i));
    }
    p.fillRect(600, 490, 140, 44, QColor(0x2e7d32));
    p.setPen(Qt::white);
    p.drawText(QRect(600, 490, 140, 44), Qt::AlignCenter, QStringLiteral("Send"));
    return image;
}

// A page of documentation: a sidebar of links and small, dense body text.
inline QImage docsPage()
{
    // Takes no arguments, so every call draws the same picture.
    QImage image(1440, 900, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(0, 0, image.width(), 52, QColor(0x24292f));
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(15);
    sans.setBold(true);
    p.setFont(sans);
    p.setPen(Qt::white);
    p.drawText(24, 33, QStringLiteral("Harbour Docs"));
    // A sidebar 260 pixels wide below the 52-pixel top bar.
    p.fillRect(0, 52, 260, image.height() - 52, QColor(0xf6f8fa));
    sans.setBold(false);
    sans.setPixelSize(13);
    p.setFont(sans);
    p.setPen(QColor(0x0969da));
    // 15 links from y 90 in steps of 26; the last baseline is at 454.
    int y = 90;
    for (const char *item :
         {"Getting started", "Installation", "Configuration", "Command line", "Environment variables",
          "Logging", "Storage backends", "Replication", "Backups and restore", "Upgrading", "Security",
          "Access tokens", "Monitoring", "Troubleshooting", "Release notes"}) {
        p.drawText(24, y, QString::fromLatin1(item));
        y += 26;
    }
    QFont head(QStringLiteral("DejaVu Sans"));
    head.setPixelSize(26);
    head.setBold(true);
    p.setFont(head);
    p.setPen(QColor(0x1f2328));
    p.drawText(300, 100, QStringLiteral("Backups and restore"));
    QFont body(QStringLiteral("DejaVu Serif"));
    body.setPixelSize(14);
    p.setFont(body);
    p.setPen(QColor(0x1f2328));
    const QStringList paragraphs = {
        "Harbour keeps every repository in a single data directory. A backup is a copy of that directory taken "
        "while the server is stopped, or a snapshot made with the backup command while it runs.",
        "The backup command writes one archive per repository into the target folder and a manifest that lists "
        "them with their checksums. Archives are compressed with zstd and can be copied to any storage.",
        "To restore, stop the server, run the restore command with the path of the manifest and start the server "
        "again. Repositories that exist already are skipped unless you pass the force option.",
        "Scheduled backups are configured in the storage section of the configuration file: set the interval, "
        "the number of archives to keep and the folder they are written to. Old archives are removed after each "
        "successful run.",
        "A restore checks every archive against the manifest before it writes anything. If a checksum does not "
        "match, the restore stops and reports the archive by name, and the data directory is left as it was."};
    // The paragraphs are stacked by their measured wrapped height plus 18 pixels.
    y = 130;
    for (const QString &paragraph : paragraphs) {
        QRect bound;
        p.drawText(QRect(300, y, 820, 300), Qt::TextWordWrap, paragraph, &bound);
        y += bound.height() + 18;
    }
    return image;
}

// A conversation: messages on both sides under one contact's header.
inline QImage chatThread()
{
    // Created unfilled; chatHeader paints it all.
    QImage image(900, 760, QImage::Format_RGB32);
    QPainter p(&image);
    chatHeader(p, image);
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(16);
    p.setFont(sans);
    const struct {
        bool mine;
        const char *text;
    } messages[] = {
        {false, "Morning! Did you see the new floor plan?"},
        {true, "Yes, the meeting rooms moved to the third floor"},
        {false, "Are we still on for the review at eleven?"},
        {true, "Sure, I booked the small room by the kitchen"},
        {false, "Great, I will bring the printed slides"},
        {true, "Could you also ask Ben to join us?"},
        {false, "Done, he said he might be a few minutes late"},
    };
    // Seven bubbles 66 pixels apart from y 88. The last starts at 88 + 6 × 66 = 484 and ends at
    // 536, well above the field at 690.
    int y = 88;
    for (const auto &message : messages) {
        // Own messages sit at x 400 in blue with white text, the contact's at x 20 in white with
        // dark text.
        const QRectF bubble(message.mine ? 400 : 20, y, 480, 52);
        p.setPen(Qt::NoPen);
        p.setBrush(message.mine ? QColor(0x2f80ed) : QColor(Qt::white));
        p.drawRoundedRect(bubble, 18, 18);
        p.setPen(message.mine ? QColor(Qt::white) : QColor(0x111111));
        p.drawText(bubble.adjusted(18, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, QString::fromLatin1(message.text));
        y += 66;
    }
    p.setPen(QColor(0xc8c8c8));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(20.5, 690.5, 860, 52), 26, 26);
    p.setPen(QColor(0x8a8a8a));
    p.drawText(QRect(48, 690, 700, 52), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Type a message"));
    return image;
}

// A settings window: a list of sections, and rows of labels with switches,
// values and explanations.
inline QImage settingsWindow()
{
    // A 1100×720 window with a 40-pixel title bar, a list of sections on the left and rows of
    // settings on the right.
    QImage image(1100, 720, QImage::Format_RGB32);
    image.fill(QColor(0xf0f0f0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(0, 0, image.width(), 40, QColor(0xe2e2e2));
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(14);
    sans.setBold(true);
    p.setFont(sans);
    p.setPen(QColor(0x303030));
    p.drawText(QRect(0, 0, image.width(), 40), Qt::AlignCenter, QStringLiteral("Settings"));
    sans.setBold(false);
    p.setFont(sans);
    // 13 sections 44 pixels apart from y 80; the last baseline is at 608.
    int y = 80;
    for (const char *item : {"Network", "Bluetooth", "Displays", "Sound", "Power", "Notifications", "Privacy",
                             "Keyboard", "Mouse and Touchpad", "Printers", "Users", "Date and Time", "About"}) {
        // Power is drawn as the selected section: a blue rounded band behind white text.
        if (QString::fromLatin1(item) == QStringLiteral("Power")) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x3584e4));
            p.drawRoundedRect(QRectF(10, y - 22, 220, 34), 6, 6);
            p.setPen(Qt::white);
        } else {
            p.setPen(QColor(0x303030));
        }
        p.drawText(30, y, QString::fromLatin1(item));
        y += 44;
    }
    const struct {
        const char *label;
        const char *detail;
        const char *value;
    } rows[] = {
        {"Power Mode", "Balanced performance and battery life", "Balanced"},
        {"Automatic Power Saver", "Turns on when the battery is low", ""},
        {"Dim Screen", "Reduces the brightness when the computer is inactive", ""},
        {"Screen Blank", "Turns the screen off after a period of inactivity", "5 minutes"},
        {"Automatic Suspend", "Pauses the computer after a period of inactivity", "Off"},
        {"Power Button Behavior", "What happens when the power button is pressed", "Suspend"},
        {"Show Battery Percentage", "Shows the exact charge in the top bar", ""},
    };
    // Seven rows 92 pixels apart from y 64. The last spans 616 to 696, inside the 720-pixel
    // height.
    y = 64;
    for (const auto &row : rows) {
        p.setPen(QColor(0xd0d0d0));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(280.5, y + 0.5, 780, 80), 8, 8);
        sans.setPixelSize(15);
        p.setFont(sans);
        p.setPen(QColor(0x202020));
        p.drawText(300, y + 34, QString::fromLatin1(row.label));
        sans.setPixelSize(13);
        p.setFont(sans);
        p.setPen(QColor(0x606060));
        p.drawText(300, y + 58, QString::fromLatin1(row.detail));
        // A row with a value shows it right-aligned. A row with an empty value gets a blue track
        // with the white knob at its right end instead.
        if (*row.value) {
            sans.setPixelSize(14);
            p.setFont(sans);
            p.setPen(QColor(0x202020));
            p.drawText(QRect(800, y, 240, 80), Qt::AlignVCenter | Qt::AlignRight, QString::fromLatin1(row.value));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x3584e4));
            p.drawRoundedRect(QRectF(980, y + 26, 56, 28), 14, 14);
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(1010, y + 28, 24, 24));
        }
        y += 92;
    }
    return image;
}

// The lines of a receipt of one shop: the same items, another number, date,
// time and total.
inline QStringList receiptLines(const QString &number, const QString &date, const QString &time,
                                const QString &total)
{
    // Only the number, date, time and total change; the total appears on two lines.
    return {"      CORNER BAKERY",
            "   12 Mill Street, Leeds",
            "",
            "Receipt no. " + number,
            date + "          " + time,
            "",
            "Sourdough loaf        4.20",
            "Croissant x2          3.60",
            "Flat white            3.10",
            "Cinnamon bun          2.80",
            "Orange juice          2.50",
            "",
            "TOTAL                " + total,
            "Card                 " + total,
            "",
            "  Thank you for your visit!"};
}

// Lines of a printed document in a monospaced face, the first baseline at
// `first`, one every `step` pixels.
inline void printedLines(QPainter &p, const QStringList &lines, int pixelSize, QPoint first, int step)
{
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(pixelSize);
    p.setFont(mono);
    p.setPen(QColor(0x202020));
    for (const QString &line : lines) {
        p.drawText(first, line);
        first.ry() += step;
    }
}

inline QImage receipt(const QString &number, const QString &date, const QString &time, const QString &total)
{
    // 16 lines from baseline 80 in steps of 26; the last is at 470, on the white paper that runs
    // from y 30 to 870.
    QImage image(640, 900, QImage::Format_RGB32);
    image.fill(QColor(0xe6e6e6));
    QPainter p(&image);
    p.fillRect(120, 30, 400, 840, Qt::white);
    printedLines(p, receiptLines(number, date, time, total), 16, QPoint(140, 80), 26);
    return image;
}

// The lines of an invoice of one supplier: the same customer and items,
// another invoice number, date and total.
inline QStringList invoiceLines(const QString &number, const QString &date, const QString &total)
{
    // Only the number, date and total change; the total appears once, on the subtotal line.
    return {"Northwind Office Supplies Ltd",
            "Unit 4, Riverside Park, Bristol BS1 6QA",
            "",
            "INVOICE " + number,
            "Invoice date: " + date,
            "Bill to: Harbour Analytics, 22 Quay Road, Plymouth",
            "",
            "Description                         Qty     Amount",
            "Ergonomic office chair, grey         2     458.00",
            "Standing desk frame with oak top     1     612.50",
            "Monitor arm, double                  2     179.80",
            "Printer paper, recycled, box of 5    4      96.40",
            "",
            "Subtotal                                 " + total,
            "Payment is due within thirty days of the invoice date.",
            "Please quote the invoice number with your payment.",
            "Thank you for your business."};
}

inline QImage invoicePage(const QString &number, const QString &date, const QString &total)
{
    // 17 lines from baseline 60 in steps of 36; the last is at 636, inside the 720-pixel page
    // under a 6-pixel blue stripe.
    QImage image(1000, 720, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(0, 0, image.width(), 6, QColor(0x1565c0));
    printedLines(p, invoiceLines(number, date, total), 15, QPoint(60, 60), 36);
    return image;
}

// One line of white text on a page of one colour.
inline QImage banner(const QString &line, const QColor &page)
{
    // The line is centred in both directions, and the page colour is the only other thing in the
    // picture.
    QImage image(1200, 400, QImage::Format_RGB32);
    image.fill(page);
    QPainter p(&image);
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(40);
    sans.setBold(true);
    p.setFont(sans);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, line);
    return image;
}

// A whole screen: the desktop's top panel with its clock over a window.
inline QImage fullScreen(const QImage &window, const QString &clock)
{
    // A 1920×1080 desktop with a 32-pixel panel, its label on the left and the clock centred.
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(0x2d3a4a));
    QPainter p(&image);
    p.fillRect(0, 0, image.width(), 32, QColor(0x101010));
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(14);
    sans.setBold(true);
    p.setFont(sans);
    p.setPen(QColor(0xeeeeee));
    p.drawText(16, 21, QStringLiteral("Activities"));
    p.drawText(QRect(0, 0, image.width(), 32), Qt::AlignCenter, clock);
    // The window is centred in the space below the panel. For 1280×800 that is x (1920 − 1280) / 2
    // = 320 and y 32 + (1048 − 800) / 2 = 156.
    p.drawImage(QPoint((image.width() - window.width()) / 2, 32 + (image.height() - 32 - window.height()) / 2),
                window);
    return image;
}

// The lines of a boarding pass of one flight: another seat or gate.
inline QStringList boardingLines(const QString &seat, const QString &gate)
{
    // Seat and gate share one line, so changing either alters only that line.
    return {"Passenger      MARTIN/ALICE MS",
            "From           Bristol (BRS)",
            "To             Lisbon (LIS)",
            "Flight         NW 2417",
            "Date           18 DEC 2026",
            "Boarding       09:15",
            "Gate: " + gate + "       Seat: " + seat,
            "Class          Economy",
            "Sequence       042",
            "Gate closes 20 minutes before departure."};
}

inline QImage boardingPass(const QString &seat, const QString &gate)
{
    // 10 lines from baseline 160 in steps of 38; the last is at 502, on the white card that ends
    // at 560.
    QImage image(960, 600, QImage::Format_RGB32);
    image.fill(QColor(0xf4f6fa));
    QPainter p(&image);
    p.fillRect(60, 40, 840, 520, Qt::white);
    p.fillRect(60, 40, 840, 70, QColor(0x0b3d91));
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(26);
    sans.setBold(true);
    p.setFont(sans);
    p.setPen(Qt::white);
    p.drawText(QRect(90, 40, 800, 70), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("BOARDING PASS  Northwind Airways"));
    printedLines(p, boardingLines(seat, gate), 18, QPoint(100, 160), 38);
    return image;
}

// A train ticket: another coach and seat, or another date.
inline QStringList ticketLines(const QString &date, const QString &coach, const QString &seat)
{
    // The date line and the coach-and-seat line are the only ones that change.
    return {"NORTHERN RAIL - ADVANCE SINGLE",
            "Leeds  ->  York",
            "Travel date: " + date,
            "Departs 08:42  Arrives 09:07",
            "Coach " + coach + "   Seat " + seat,
            "Price: GBP 12.40",
            "Ticket number: 7Q4K-2291-ZX",
            "Valid only on the train shown."};
}

inline QImage ticket(const QString &date, const QString &coach, const QString &seat)
{
    QImage image(900, 520, QImage::Format_RGB32);
    image.fill(QColor(0xfff8e1));
    QPainter p(&image);
    p.setPen(QPen(QColor(0xd84315), 3));
    p.drawRect(30, 30, 840, 460);
    // 8 lines from baseline 100 in steps of 44; the last is at 408, inside the border that ends at
    // 490.
    printedLines(p, ticketLines(date, coach, seat), 20, QPoint(70, 100), 44);
    return image;
}

// A dashboard: the same cards and labels, other figures.
inline QImage dashboard(const QString &visits, const QString &minutes, const QString &revenue)
{
    // The title, labels and notes are fixed; only the three figures differ.
    QImage image(1280, 720, QImage::Format_RGB32);
    image.fill(QColor(0xf5f5f7));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(24);
    sans.setBold(true);
    p.setFont(sans);
    p.setPen(QColor(0x222222));
    p.drawText(40, 60, QStringLiteral("Weekly overview"));
    const QStringList labels = {"Visits", "Average session", "Revenue"};
    const QStringList figures = {visits, minutes, revenue};
    for (int i = 0; i < 3; ++i) {
        // Three 380-pixel cards at x 40, 450 and 860; the last ends at 1240, inside the 1280
        // width.
        const QRect box(40 + i * 410, 100, 380, 200);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(box, 12, 12);
        QFont label(QStringLiteral("DejaVu Sans"));
        label.setPixelSize(18);
        p.setFont(label);
        p.setPen(QColor(0x777777));
        p.drawText(box.adjusted(24, 20, 0, 0), Qt::AlignLeft | Qt::AlignTop, labels[i]);
        QFont figure(QStringLiteral("DejaVu Sans"));
        figure.setPixelSize(56);
        figure.setBold(true);
        p.setFont(figure);
        p.setPen(QColor(0x1565c0));
        p.drawText(box.adjusted(24, 70, 0, 0), Qt::AlignLeft | Qt::AlignTop, figures[i]);
    }
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(15);
    p.setFont(small);
    p.setPen(QColor(0x555555));
    const QStringList notes = {"Most visits came from the newsletter of Monday.",
                               "The checkout page loads in under two seconds.",
                               "Returns are down against last month."};
    for (int i = 0; i < notes.size(); ++i)
        p.drawText(40, 360 + i * 30, notes[i]);
    return image;
}

// A clock in the top right corner, as a panel shows it, drawn over `image`:
// a copy taken another minute has another time there.
inline QImage withClock(const QImage &image, const QString &time)
{
    // Converts to RGB32 so that an image in any format can be painted, and returns the painted
    // copy.
    QImage copy = image.convertToFormat(QImage::Format_RGB32);
    QPainter p(&copy);
    // The clock's 110×30 dark box covers whatever was in the top right corner.
    const QRect corner(copy.width() - 110, 0, 110, 30);
    p.fillRect(corner, QColor(0x202020));
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(15);
    sans.setBold(true);
    p.setFont(sans);
    p.setPen(QColor(0xeeeeee));
    p.drawText(corner, Qt::AlignCenter, time);
    return copy;
}

// The PNG bytes of `image` with gamma and chromaticity chunks after its
// header, as another tool writes them when it saves the picture again: the
// same pixels, other bytes and a colour space named.
inline QByteArray pngWithColourChunks(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Qt writes the PNG first; the chunks are spliced into those bytes afterwards.
    image.save(&buffer, "PNG");
    // The bitwise CRC-32 that PNG requires over a chunk's type and data.
    const auto crc = [](const QByteArray &data) {
        quint32 c = 0xffffffffu;
        for (const char byte : data) {
            c ^= quint8(byte);
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xffffffffu;
    };
    // Four bytes, most significant first, the byte order PNG uses for lengths and values.
    const auto be = [](quint32 v) {
        const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    const auto chunk = [&](const char *type, const QByteArray &data) {
        const QByteArray typed = QByteArray(type) + data;
        // The length counts only the data, while the CRC covers the type and the data.
        return be(quint32(data.size())) + typed + be(crc(typed));
    };
    // gamma 1/2.2 and the sRGB primaries, in hundred-thousandths.
    QByteArray primaries;
    // Eight 4-byte values, 32 bytes of cHRM data.
    for (const quint32 v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u})
        primaries += be(v);
    // 8 signature bytes, then the header chunk's length (4), type (4), 13 data bytes and CRC (4):
    // 33 bytes, the end of the header chunk that PNG puts first. Chunks inserted here come before
    // the image data, where gAMA and cHRM must be.
    const qsizetype afterHeader = 8 + 4 + 4 + 13 + 4;
    return bytes.left(afterHeader) + chunk("gAMA", be(45455)) + chunk("cHRM", primaries) + bytes.mid(afterHeader);
}

inline QImage jpegCopy(const QImage &image, int quality = 60)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return QImage::fromData(bytes, "JPEG");
}

inline QImage resizedCopy(const QImage &image, qreal factor)
{
    // Both sides are scaled by factor and may round separately, since the aspect ratio is not
    // kept; 1280×800 at 0.5 gives 640×400.
    return image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A 4-pixel red line drawn across, as a mark made in an editor.
inline QImage markedCopy(const QImage &image, bool diagonal)
{
    // Converts to RGB32 and paints on the copy; the line runs across at mid-height, or corner to
    // corner when diagonal.
    QImage copy = image.convertToFormat(QImage::Format_RGB32);
    QPainter p(&copy);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xe0, 0x20, 0x20), 4));
    if (diagonal)
        p.drawLine(0, 0, copy.width(), copy.height());
    else
        p.drawLine(0, copy.height() / 2, copy.width(), copy.height() / 2);
    return copy;
}

// A list of things to do, one row each with its box, those at `ticked`
// ticked; room is left below for a row more.
inline QImage checklist(const QStringList &items, const QList<int> &ticked = {})
{
    constexpr int rowHeight = 34;
    // Height is 80 + 34 × (items + 2), so 3 items give 250 pixels; rows start at y 70, leaving
    // room below the last.
    QImage image(520, 80 + rowHeight * (int(items.size()) + 2), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(20);
    sans.setBold(true);
    p.setFont(sans);
    p.setPen(QColor(0x202020));
    p.drawText(24, 44, QStringLiteral("To do this week"));
    sans.setPixelSize(16);
    sans.setBold(false);
    p.setFont(sans);
    for (int i = 0; i < items.size(); ++i) {
        const int y = 70 + i * rowHeight;
        p.setPen(QPen(QColor(0x808080), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(24.5, y + 0.5, 18, 18), 3, 3);
        // An index in ticked that matches no row is never checked, so it draws nothing.
        if (ticked.contains(i)) {
            p.setPen(QPen(QColor(0x2060c0), 3));
            // The tick is two strokes inside the 18-pixel box.
            p.drawLine(QPointF(28, y + 9), QPointF(32, y + 14));
            p.drawLine(QPointF(32, y + 14), QPointF(39, y + 4));
        }
        p.setPen(QColor(0x202020));
        p.drawText(56, y + 15, items[i]);
    }
    return image;
}

// A page left blank but for one short word.
inline QImage nearBlank(const QString &word)
{
    // One 24-pixel word near the top left of a 480×320 near-white page; everything else is empty.
    QImage image(480, 320, QImage::Format_RGB32);
    image.fill(QColor(0xfafafa));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(24);
    p.setFont(sans);
    p.setPen(QColor(0x303030));
    p.drawText(40, 70, word);
    return image;
}

// The mouse pointer over `image` at `at`, as a capture that shows it has it.
inline QImage pointerCopy(const QImage &image, QPoint at)
{
    QImage copy = image.convertToFormat(QImage::Format_RGB32);
    QPainter p(&copy);
    p.setRenderHint(QPainter::Antialiasing);
    // The arrow's tip is at (0,0) of these points, so after the offset it sits exactly at `at`.
    const QPointF arrow[] = {{0, 0}, {0, 17}, {4, 13}, {7, 20}, {10, 19}, {7, 12}, {12, 12}};
    QPolygonF shape;
    for (const QPointF &point : arrow)
        shape << point + QPointF(at);
    // White outline over black fill, so the pointer shows on dark and light pictures alike.
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Qt::black);
    p.drawPolygon(shape);
    return copy;
}

// Saved as an 8-bit palette PNG and read back as it is stored.
inline QImage paletteCopy(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The conversion to 8-bit indexed keeps at most 256 colours, and the PNG is saved with them.
    image.convertToFormat(QImage::Format_Indexed8).save(&buffer, "PNG");
    // Decoding gives back the reduced colours as stored, not the original pixels.
    return QImage::fromData(bytes, "PNG");
}

inline QImage croppedCopy(const QImage &image, int left, int top, int right, int bottom)
{
    // Removes the given margins from each side: 1280×800 with 10, 20, 30, 40 becomes the 1240×740
    // area starting at (10, 20).
    return image.copy(left, top, image.width() - left - right, image.height() - top - bottom);
}

} // namespace testing_support::shots
