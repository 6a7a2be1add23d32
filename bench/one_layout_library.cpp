/*
 * Draws synthetic screenshot libraries of one layout and records the text drawn on each image.
 * Every image comes from a random sequence seeded by the run's seed, the kind and the shot's
 * index, so a run with the same seed redraws the same pictures and text. make maps draw over all
 * indices on all cores, writes each image unless a non-empty file of that name is already there,
 * and returns paths and joined text in index order. Every 50th shot is a copy of the shot before
 * it, drawn from the previous index and then saved as a low-quality JPEG or resized. Near-blank
 * shots take one word each from a shuffled list built once per make call.
 */
#include "one_layout_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QtConcurrent>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "../tests/support/look_alike_shots.h"

namespace one_layout {
namespace {

// Every 50th shot is a copy of the one before it.
constexpr int copySpacing = 50;

// True for indices 49, 99, 149…, since index % 50 == 49; 2000 shots thus hold 40 copies, as
// trueCopies reports.
bool isCopy(int index)
{
    return index % copySpacing == copySpacing - 1;
}

// Word pool for sentences, branch names and document file names; sentences drawn from it are what
// the recogniser is later compared against.
const QStringList vocabulary = {
    "the", "report", "shows", "that", "our", "team", "will", "need", "more", "time", "before", "release",
    "we", "should", "check", "numbers", "again", "after", "meeting", "budget", "for", "next", "quarter",
    "was", "approved", "by", "board", "on", "friday", "customers", "asked", "about", "delivery", "dates",
    "and", "prices", "in", "new", "market", "plan", "covers", "three", "regions", "with", "different",
    "needs", "server", "migration", "finished", "without", "errors", "last", "night", "please", "review",
    "draft", "send", "comments", "until", "monday", "morning", "office", "closed", "during", "holidays",
    "support", "answers", "questions", "within", "two", "hours", "most", "days", "design", "changes",
    "were", "small", "but", "important", "users", "liked", "simpler", "menu", "travel", "costs", "rose",
    "sharply", "this", "year", "because", "fuel", "became", "expensive", "contract", "signed", "yesterday",
    "lawyers", "still", "reading", "annex", "project", "started", "april", "ends", "september", "kitchen",
    "garden", "dinner", "weekend", "coffee", "train", "station", "ticket", "window", "table", "letter",
    "paper", "result", "figure", "chapter", "section", "summary", "method", "sample", "measure", "value",
    "growth", "rate", "policy", "council", "school", "student", "teacher", "lesson", "river", "bridge",
    "mountain", "village", "weather", "rain", "sunny", "cold", "warm", "early", "late", "quickly",
    "slowly", "carefully", "every", "some", "many", "few", "other", "same", "long", "short", "high",
    "low", "open", "close", "bring", "take", "make", "find", "keep", "leave", "call", "write", "read",
    "think", "know", "want", "like", "love", "help", "work", "play", "walk", "drive", "cook", "sleep"};

// Small pools that terminal shots pick from, so names repeat across shots as they would on one
// machine.
const QStringList projects = {"atlas", "harbor", "lumen", "quartz", "willow", "ember", "orbit", "pixel"};
const QStringList files = {"main.cpp", "server.py", "index.ts", "README.md", "Makefile", "config.yaml",
                           "utils.go", "schema.sql", "app.js", "notes.txt", "build.sh", "style.css"};
const QStringList services = {"NetworkManager", "cron", "sshd", "docker", "cups", "bluetooth", "snapd", "nginx"};
const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

using Random = std::mt19937;

// Both bounds are inclusive, as with uniform_int_distribution; low must not exceed high.
int between(Random &random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

// Uniform element of a list that must not be empty, since an empty one would ask for a number
// between 0 and -1.
template<typename List>
const auto &pick(Random &random, const List &list)
{
    return list.at(between(random, 0, int(list.size()) - 1));
}

// Draws n in [low, high] first, then n words, so the number of values taken from `random` depends
// on n and every later draw shifts with it.
QString words(Random &random, int low, int high)
{
    QStringList picked;
    const int n = between(random, low, high);
    for (int i = 0; i < n; ++i)
        picked << pick(random, vocabulary);
    return picked.join(' ');
}

// low must be at least 1 so text[0] exists. The ending is picked from four characters with '.'
// twice, so half the sentences end in a period.
QString sentence(Random &random, int low, int high)
{
    QString text = words(random, low, high);
    text[0] = text[0].toUpper();
    return text + QLatin1Char(".?!."[between(random, 0, 3)]);
}

// Lowercase hex characters, e.g. 7 of them for an abbreviated commit id.
QString hex(Random &random, int digits)
{
    QString text;
    for (int i = 0; i < digits; ++i)
        text += QLatin1Char("0123456789abcdef"[between(random, 0, 15)]);
    return text;
}

// Each field is zero-padded to two digits: draws of 7, 5 and 9 give "07:05:09".
QString clock(Random &random)
{
    return QStringLiteral("%1:%2:%3")
        .arg(between(random, 0, 23), 2, 10, QLatin1Char('0'))
        .arg(between(random, 0, 59), 2, 10, QLatin1Char('0'))
        .arg(between(random, 0, 59), 2, 10, QLatin1Char('0'));
}

// Lines of `text` at most `width` wide in `metrics`.
QStringList wrapped(const QString &text, const QFontMetrics &metrics, int width)
{
    // Greedy wrapping at single spaces; empty text gives no lines.
    QStringList lines;
    QString line;
    for (const QString &word : text.split(' ')) {
        const QString longer = line.isEmpty() ? word : line + ' ' + word;
        // The non-empty test puts a word wider than `width` on a line of its own instead of
        // emitting an empty line before it.
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// Sized in pixels, not points, so the glyph size on the image is set directly.
QFont font(const QString &family, int pixels, bool bold = false)
{
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// The image and its text lines in reading order; make joins the lines with newlines as the text
// the catalogue is given.
struct Shot {
    QImage image;
    QStringList lines;
};

// A dark terminal: a short session of commands and their output from the
// top, the rest of the window dark.
Shot terminal(Random &random)
{
    // 1280 × 800 dark window with a 32-pixel title bar; the title is the first recorded line.
    Shot shot{QImage(1280, 800, QImage::Format_RGB32), {}};
    shot.image.fill(QColor(0x1e1e1e));
    QPainter p(&shot.image);
    const QString project = pick(random, projects);
    const QString prompt = QStringLiteral("dev@workstation:~/src/%1$ ").arg(project);
    const QString title = QStringLiteral("dev@workstation: ~/src/%1").arg(project);
    p.fillRect(0, 0, shot.image.width(), 32, QColor(0x2d2d2d));
    p.setPen(QColor(0xdddddd));
    p.setFont(font(QStringLiteral("DejaVu Sans"), 13, true));
    p.drawText(QRect(0, 0, shot.image.width(), 32), Qt::AlignCenter, title);
    shot.lines << title;

    struct Line {
        QString text;
        bool command = false;
    };
    QList<Line> lines;
    // Each case appends a command with all its output, so the loop can overshoot `depth`; the
    // resize below trims the list back, possibly through a command's output.
    const int depth = between(random, 4, 18);
    while (lines.size() < depth) {
        const QString month = pick(random, months);
        // Seven outputs, 0 to 5 and the default for 6, each equally likely.
        switch (between(random, 0, 6)) {
        case 0: {
            lines.append({QStringLiteral("ls -la"), true});
            const int n = between(random, 3, 9);
            lines.append({QStringLiteral("total %1").arg(between(random, 8, 900))});
            for (int i = 0; i < n; ++i)
                lines.append({QStringLiteral("-rw-r--r--  1 dev dev %1 %2 %3 %4:%5 %6")
                                  .arg(between(random, 100, 99999), 6)
                                  .arg(month)
                                  .arg(between(random, 1, 28), 2)
                                  .arg(between(random, 0, 23), 2, 10, QLatin1Char('0'))
                                  .arg(between(random, 0, 59), 2, 10, QLatin1Char('0'))
                                  .arg(pick(random, files))});
            break;
        }
        case 1: {
            const int n = between(random, 3, 8);
            lines.append({QStringLiteral("git log --oneline -n %1").arg(n), true});
            for (int i = 0; i < n; ++i)
                lines.append({hex(random, 7) + ' ' + sentence(random, 3, 7)});
            break;
        }
        case 2: {
            lines.append({QStringLiteral("make -j8"), true});
            const int n = between(random, 3, 9);
            int percent = between(random, 0, 40);
            // The build percentage climbs by 2 to 12 per line and is capped at 100.
            for (int i = 0; i < n; ++i, percent = std::min(100, percent + between(random, 2, 12)))
                lines.append({QStringLiteral("[%1%] Building CXX object src/CMakeFiles/%2.dir/%3.o")
                                  .arg(percent, 3)
                                  .arg(project, pick(random, files))});
            break;
        }
        case 3: {
            const QString host = QStringLiteral("%1.example.org").arg(pick(random, projects));
            lines.append({QStringLiteral("ping -c 4 ") + host, true});
            const QString address = QStringLiteral("93.184.%1.%2").arg(between(random, 0, 255)).arg(between(random, 1, 254));
            lines.append({QStringLiteral("PING %1 (%2) 56(84) bytes of data.").arg(host, address)});
            for (int i = 1; i <= 4; ++i)
                lines.append({QStringLiteral("64 bytes from %1: icmp_seq=%2 ttl=%3 time=%4 ms")
                                  .arg(address)
                                  .arg(i)
                                  .arg(between(random, 40, 64))
                                  .arg(between(random, 50, 999) / 10.0, 0, 'f', 1)});
            break;
        }
        case 4: {
            const int n = between(random, 3, 8);
            lines.append({QStringLiteral("journalctl -n %1 --no-pager").arg(n), true});
            for (int i = 0; i < n; ++i) {
                const QString service = pick(random, services);
                lines.append({QStringLiteral("%1 %2 %3 workstation %4[%5]: %6")
                                  .arg(month)
                                  .arg(between(random, 1, 28), 2)
                                  .arg(clock(random), service)
                                  .arg(between(random, 300, 9999))
                                  .arg(sentence(random, 2, 6))});
            }
            break;
        }
        case 5: {
            lines.append({QStringLiteral("git status"), true});
            lines.append({QStringLiteral("On branch ") + pick(random, vocabulary) + '-' + pick(random, vocabulary)});
            lines.append({QStringLiteral("Changes not staged for commit:")});
            const int n = between(random, 1, 5);
            for (int i = 0; i < n; ++i)
                lines.append({QStringLiteral("        modified:   src/") + pick(random, files)});
            break;
        }
        default: {
            const int n = between(random, 3, 8);
            lines.append({QStringLiteral("python3 train.py --epochs %1").arg(n), true});
            for (int i = 1; i <= n; ++i)
                lines.append({QStringLiteral("Epoch %1/%2 - loss: %3 - accuracy: %4")
                                  .arg(i)
                                  .arg(n)
                                  .arg(between(random, 1000, 9999) / 10000.0, 0, 'f', 4)
                                  .arg(between(random, 5000, 9999) / 10000.0, 0, 'f', 4)});
            break;
        }
        }
    }
    lines.resize(depth);
    // An empty command is the waiting prompt at the bottom; its recorded text is the prompt
    // trimmed of its trailing space.
    lines.append({QString(), true});

    const QFont mono = font(QStringLiteral("DejaVu Sans Mono"), 15);
    const QFontMetrics metrics(mono);
    p.setFont(mono);
    // At most 19 lines are drawn 19 pixels apart, so the last baseline is at most 54 + 18 × 19 =
    // 396 and the lower half of the window stays dark; the guard at 792 is not reached with these
    // counts.
    int y = 54;
    for (const Line &line : std::as_const(lines)) {
        if (y > shot.image.height() - 8)
            break;
        int x = 10;
        if (line.command) {
            p.setPen(QColor(0x8ae234));
            p.drawText(x, y, prompt);
            x += metrics.horizontalAdvance(prompt);
        }
        p.setPen(QColor(0xd3d7cf));
        p.drawText(x, y, line.text);
        // Command lines are recorded with their prompt, as one line of text.
        shot.lines << (line.command ? (prompt + line.text).trimmed() : line.text);
        y += 19;
    }
    return shot;
}

// A page of a document viewer at the size that fits the window: a heading
// and paragraphs of small serif text on a white page between grey margins.
Shot document(Random &random)
{
    // 1440 × 900 grey viewer; the title and the page counter in the toolbar are the first two
    // recorded lines.
    Shot shot{QImage(1440, 900, QImage::Format_RGB32), {}};
    shot.image.fill(QColor(0x9a9a9e));
    QPainter p(&shot.image);
    const QString name = QStringLiteral("%1-%2.pdf").arg(pick(random, vocabulary), pick(random, vocabulary));
    const QString title = name + QStringLiteral(" — Document Viewer");
    p.fillRect(0, 0, shot.image.width(), 44, QColor(0xf6f6f6));
    p.fillRect(0, 44, shot.image.width(), 1, QColor(0xc8c8c8));
    p.setPen(QColor(0x303030));
    p.setFont(font(QStringLiteral("Liberation Sans"), 14, true));
    p.drawText(QRect(0, 0, shot.image.width(), 44), Qt::AlignCenter, title);
    // The page number is 1 to 30 and the total 31 to 60, so the page is always below the total.
    const QString pageOf = QStringLiteral("Page %1 of %2").arg(between(random, 1, 30)).arg(between(random, 31, 60));
    p.setFont(font(QStringLiteral("Liberation Sans"), 13));
    p.drawText(QRect(0, 0, shot.image.width() - 20, 44), Qt::AlignRight | Qt::AlignVCenter, pageOf);
    shot.lines << title << pageOf;

    // The page runs from y 56 to 903, past the 900-pixel image; the painter clips what falls
    // outside.
    const QRect page(420, 56, 600, 848);
    p.fillRect(page, Qt::white);
    // 70-pixel margins on each side leave a 460-pixel column for the text.
    const int left = page.left() + 70;
    const int width = page.width() - 140;
    int y = page.top() + 70;
    const QFont heading = font(QStringLiteral("Liberation Sans"), 17, true);
    // chopped(1) drops the sentence's end mark from the heading.
    const QString headingText = sentence(random, 3, 6).chopped(1);
    p.setFont(heading);
    p.setPen(Qt::black);
    for (const QString &line : wrapped(headingText, QFontMetrics(heading), width)) {
        p.drawText(left, y, line);
        shot.lines << line;
        y += 23;
    }
    y += 8;
    const QFont body = font(QStringLiteral("DejaVu Serif"), 11);
    const QFontMetrics metrics(body);
    p.setFont(body);
    // Paragraphs of 2 to 7 sentences fill the page until the baseline reaches page.bottom() - 60,
    // which is 843; the inner check can cut the last paragraph partway, and only drawn lines are
    // recorded.
    while (y < page.bottom() - 60) {
        QStringList sentences;
        const int n = between(random, 2, 7);
        for (int i = 0; i < n; ++i)
            sentences << sentence(random, 6, 16);
        for (const QString &line : wrapped(sentences.join(' '), metrics, width)) {
            if (y >= page.bottom() - 60)
                break;
            p.drawText(left, y, line);
            shot.lines << line;
            y += 15;
        }
        y += 10;
    }
    return shot;
}

// A chat app: the same contacts down the side, a conversation of other
// messages in bubbles.
Shot chat(Random &random)
{
    // 1440 × 900 chat window with a 330-pixel sidebar of contacts.
    Shot shot{QImage(1440, 900, QImage::Format_RGB32), {}};
    shot.image.fill(Qt::white);
    QPainter p(&shot.image);
    p.setRenderHint(QPainter::Antialiasing);
    // Eleven fixed contacts, each with a fixed preview: rows 72 pixels apart from y 70, so the
    // last row spans 790 to 858 within the image.
    static const QStringList contacts = {"Maya Patel",    "Jonas Berg", "Design Team", "Lucas Moreau",
                                         "Anna Kowalski", "Family",     "Omar Haddad", "Sofia Rossi",
                                         "Book Club",     "Kenji Sato", "Running Group"};
    static const QStringList previews = {"See you tomorrow then", "Thanks, got it", "New mockups are up",
                                         "Call me when you can", "Photos from Sunday", "Dinner at seven?",
                                         "The invoice is attached", "Haha yes", "Next book is chosen",
                                         "Landing at noon", "Route for Saturday"};
    // One contact is highlighted in the sidebar and named above the conversation.
    const int selected = between(random, 0, int(contacts.size()) - 1);
    p.fillRect(0, 0, 330, shot.image.height(), QColor(0xf2f2f5));
    p.fillRect(330, 0, 1, shot.image.height(), QColor(0xd8d8dc));
    p.setPen(QColor(0x202020));
    p.setFont(font(QStringLiteral("Liberation Sans"), 20, true));
    p.drawText(20, 44, QStringLiteral("Chats"));
    shot.lines << QStringLiteral("Chats");
    for (int i = 0; i < contacts.size(); ++i) {
        const int top = 70 + i * 72;
        if (i == selected)
            p.fillRect(8, top, 314, 68, QColor(0xdcdce2));
        // The avatar hue depends only on the row, so every chat shot has the same sidebar.
        p.setBrush(QColor::fromHsv((i * 37) % 360, 90, 220));
        p.setPen(Qt::NoPen);
        p.drawEllipse(20, top + 12, 44, 44);
        p.setPen(QColor(0x202020));
        p.setFont(font(QStringLiteral("Liberation Sans"), 15, true));
        p.drawText(76, top + 30, contacts.at(i));
        p.setPen(QColor(0x707070));
        p.setFont(font(QStringLiteral("Liberation Sans"), 13));
        p.drawText(76, top + 52, previews.at(i));
        shot.lines << contacts.at(i) << previews.at(i);
    }

    p.fillRect(331, 0, shot.image.width() - 331, 64, QColor(0xfafafa));
    p.fillRect(331, 64, shot.image.width() - 331, 1, QColor(0xdedede));
    p.setPen(QColor(0x202020));
    p.setFont(font(QStringLiteral("Liberation Sans"), 17, true));
    p.drawText(356, 40, contacts.at(selected));
    p.fillRect(331, 836, shot.image.width() - 331, 1, QColor(0xdedede));
    p.setBrush(QColor(0xf2f2f5));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRect(352, 850, shot.image.width() - 352 - 24, 36), 18, 18);
    p.setPen(QColor(0x9a9a9a));
    p.setFont(font(QStringLiteral("Liberation Sans"), 15));
    p.drawText(372, 874, QStringLiteral("Message"));
    // The recorded text runs sidebar, selected name, conversation from top to bottom, then the
    // "Message" placeholder.
    QStringList header = {contacts.at(selected)};

    // Bubbles from the newest at the bottom up to the header.
    const QFont text = font(QStringLiteral("Liberation Sans"), 15);
    const QFontMetrics metrics(text);
    QList<QStringList> conversation;
    // Bubbles are stacked upward from y 820, each lines × 21 + 18 pixels tall with 10 pixels
    // between them, until the next would rise above y 80, just under the 64-pixel header.
    int bottom = 820;
    bool mine = between(random, 0, 1) == 1;
    while (true) {
        const QStringList lines = wrapped(sentence(random, 2, 22), metrics, 460);
        const int height = int(lines.size()) * 21 + 18;
        if (bottom - height < 80)
            break;
        int width = 0;
        for (const QString &line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        // The user's own bubbles sit 32 pixels from the right edge, the others at x 352 next to
        // the sidebar; 28 pixels of padding are added to the text width.
        const QRect bubble(mine ? shot.image.width() - 32 - width - 28 : 352, bottom - height, width + 28, height);
        p.setPen(Qt::NoPen);
        p.setBrush(mine ? QColor(0x0b84ff) : QColor(0xe9e9eb));
        p.drawRoundedRect(bubble, 16, 16);
        p.setPen(mine ? Qt::white : QColor(0x111111));
        p.setFont(text);
        int y = bubble.top() + 9 + metrics.ascent();
        for (const QString &line : lines) {
            p.drawText(bubble.left() + 14, y, line);
            y += 21;
        }
        // Prepending, since bubbles are made bottom first, leaves the conversation in reading
        // order.
        conversation.prepend(lines);
        bottom -= height + 10;
        // The same side speaks again with chance 1 in 3, otherwise the other side does.
        mine = between(random, 0, 2) == 0 ? mine : !mine;
    }
    for (const QStringList &lines : std::as_const(conversation))
        header << lines;
    shot.lines << header << QStringLiteral("Message");
    return shot;
}

// A white page with one short word.
Shot nearBlank(const QString &word)
{
    // The single recorded line is the word itself.
    Shot shot{QImage(1280, 800, QImage::Format_RGB32), {word}};
    shot.image.fill(Qt::white);
    QPainter p(&shot.image);
    p.setPen(QColor(0x202020));
    p.setFont(font(QStringLiteral("DejaVu Sans"), 26));
    p.drawText(96, 120, word);
    return shot;
}

// Distinct short words, many one letter apart: consonant, vowel, consonant,
// vowel ("moma", "foma", "foza"), a consonant more when they run out.
QStringList nearBlankWords(int count, quint32 seed)
{
    // 18 consonants and 5 vowels give 18 × 5 × 18 × 5 = 8100 four-letter words; past that count a
    // fifth consonant raises the space to 145800.
    static const QString consonants = QStringLiteral("bcdfghjklmnprstvwz");
    static const QString vowels = QStringLiteral("aeiou");
    const int four = int(consonants.size() * vowels.size() * consonants.size() * vowels.size());
    const int space = count <= four ? four : four * int(consonants.size());
    std::vector<int> order(space);
    std::iota(order.begin(), order.end(), 0);
    Random random(seed);
    // The shuffle depends only on the seed, so every index of one make call sees the same list.
    std::shuffle(order.begin(), order.end(), random);
    QStringList words;
    for (int i = 0; i < count; ++i) {
        // Past the whole space the words repeat, since i wraps around the order.
        int n = order[size_t(i) % order.size()];
        QString word;
        // Reads n as mixed-radix digits, consonant, vowel, consonant, vowel: n = 0 gives "baba"
        // and n = 1 gives "caba".
        for (int letter = 0; letter < 4; ++letter) {
            const QString &from = letter % 2 == 0 ? consonants : vowels;
            word += from.at(n % from.size());
            n /= int(from.size());
        }
        // After four letters n is the quotient by 8100, which is below 18 when the space is
        // 145800.
        if (space > four)
            word += consonants.at(n % consonants.size());
        words << word;
    }
    return words;
}

// Seeding a fresh generator from seed, kind and index makes each image independent of the others
// and of the order threads draw them in.
Shot draw(Kind kind, int index, quint32 seed, const QStringList &words)
{
    std::seed_seq sequence{seed, quint32(kind), quint32(index)};
    Random random(sequence);
    switch (kind) {
    case Kind::terminal:
        return terminal(random);
    case Kind::document:
        return document(random);
    case Kind::chat:
        return chat(random);
    case Kind::nearBlank:
        break;
    }
    // The near-blank word is indexed by shot, so `words` must have at least index + 1 entries.
    return nearBlank(words.at(index));
}

} // namespace

QList<Made> make(Kind kind, int count, const QString &folder, quint32 seed)
{
    QDir().mkpath(folder);
    // Only near-blank shots need the word list; the others draw their text from `random`.
    const QStringList words = kind == Kind::nearBlank ? nearBlankWords(count, seed) : QStringList();
    // A negative count gives no indices and an empty result.
    std::vector<int> indices(size_t(std::max(0, count)));
    std::iota(indices.begin(), indices.end(), 0);
    // blockingMapped keeps the order of `indices`, so the result lines up with the index order the
    // bench relies on; captures by reference stay valid because the call blocks.
    return QtConcurrent::blockingMapped<QList<Made>>(indices, [&](int index) {
        const bool copy = index > 0 && isCopy(index);
        // Half the copies re-encoded, half resized.
        const bool jpeg = copy && (index / copySpacing) % 2 == 0;
        // E.g. kind terminal, seed 1, index 49 gives "terminal-1-00049-copy.jpg"; the seed in the
        // name keeps libraries of different seeds apart in one folder.
        const QString path = QDir(folder).filePath(QStringLiteral("%1-%2-%3%4.%5")
                                                       .arg(nameOf(kind))
                                                       .arg(seed)
                                                       .arg(index, 5, 10, QLatin1Char('0'))
                                                       .arg(copy ? QStringLiteral("-copy") : QString())
                                                       .arg(jpeg ? QStringLiteral("jpg") : QStringLiteral("png")));
        // An existing non-empty file is reused, yet the shot is still drawn because its text is
        // needed for the catalogue.
        const bool kept = QFileInfo(path).size() > 0;
        // A copy reads as its original.
        Shot shot = draw(kind, copy ? index - 1 : index, seed, words);
        Made made{path, shot.lines.join('\n')};
        if (kept)
            return made;
        QImage image = std::move(shot.image);
        // Non-JPEG copies are scaled by 0.9 through the test helper.
        if (copy && !jpeg)
            image = testing_support::shots::resizedCopy(image, 0.9);
        // Written whole or not at all: a later run keeps what it finds.
        const QString part = path + QStringLiteral(".part");
        // JPEG copies are saved at quality 60, PNGs at the default; a failed write is reported and
        // its path is still returned.
        if (!image.save(part, jpeg ? "JPEG" : "PNG", jpeg ? 60 : -1) || !QFile::rename(part, path)) {
            QFile::remove(part);
            qWarning("cannot write %s", qPrintable(path));
        }
        return made;
    });
}

// count / 50 equals the number of indices below count with index % 50 == 49: 49 shots hold none,
// 50 hold one, 2000 hold 40.
int trueCopies(int count)
{
    return std::max(0, count) / copySpacing;
}

// These names are the folder names, file name prefixes and the spellings kindNamed accepts.
QString nameOf(Kind kind)
{
    switch (kind) {
    case Kind::terminal:
        return QStringLiteral("terminal");
    case Kind::document:
        return QStringLiteral("document");
    case Kind::chat:
        return QStringLiteral("chat");
    case Kind::nearBlank:
        break;
    }
    return QStringLiteral("nearBlank");
}

// Matching ignores case, so "NEARBLANK" finds nearBlank; an unknown name gives nullopt.
std::optional<Kind> kindNamed(const QString &name)
{
    for (const Kind kind : {Kind::terminal, Kind::document, Kind::chat, Kind::nearBlank}) {
        if (nameOf(kind).compare(name, Qt::CaseInsensitive) == 0)
            return kind;
    }
    return std::nullopt;
}

} // namespace one_layout
