// Writes a synthetic screenshot library for benchmarks: N screenshot-like PNGs
// with UI-like text (one in five a terminal on a desktop), some holding secrets
// or a QR code, some near-duplicates of their predecessor, named like GNOME and
// KDE screenshots.
//
//   make_library --out DIR --count N [--unique K] [--seed S] [--nested]
//
// --unique K renders only K distinct images and hard-links the rest, which makes
// a 100,000-file library cheap; --nested spreads the files over yyyy/yyyy-MM
// folders as the library layout does, instead of one flat folder.
#include <QColor>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QtConcurrent>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <random>

namespace {

const QStringList kWords = {
    "Inbox", "Settings", "Privacy", "Invoice", "Total", "Build", "failed", "Deploy", "Profile",
    "Messages", "Search", "Results", "Downloads", "Preview", "Account", "Billing", "Overview",
    "Dashboard", "Revenue", "Report", "Quarterly", "Error", "Warning", "Ticket", "Assigned",
    "Meeting", "Tomorrow", "Project", "Release", "Notes", "Terminal", "Shipping", "Order",
    "Receipt", "Customer", "Support", "Network", "Storage", "Battery", "Display", "Calendar"};

const QStringList kSecrets = {
    "password: correct-horse-battery", "AKIAIOSFODNN7EXAMPLE", "Card 4111 1111 1111 1111",
    "contact: jane.doe@example.com", "Authorization: Bearer abcdefghijklmnopqrstuvwx",
    "token = eyJhbGciOiJIUzI1.eyJzdWIiOiIxMjM0.SflKxwRJSMeKKF2QT4fw"};

QString uiLine(std::mt19937 &rng)
{
    std::uniform_int_distribution<int> words(2, 7), pick(0, int(kWords.size()) - 1), kind(0, 5),
        amount(1, 99999);
    QStringList parts;
    const int n = words(rng);
    for (int i = 0; i < n; ++i)
        parts << kWords.at(pick(rng));
    switch (kind(rng)) {
    case 0:
        return parts.join(' ') + QStringLiteral(": $%1.%2").arg(amount(rng) / 100).arg(amount(rng) % 100, 2, 10, QChar('0'));
    case 1:
        return QStringLiteral("error: %1 (code %2)").arg(parts.join(' ').toLower()).arg(amount(rng));
    case 2:
        return parts.join(QStringLiteral(" > "));
    default:
        return parts.join(' ');
    }
}

QImage qrCode(const QString &payload, int side)
{
    const auto matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(payload.toStdString(), side, side);
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < matrix.width(); ++x)
            row[x] = matrix.get(x, y) ? 0 : 255;
    }
    return image;
}

struct Plan {
    int index = 0;
    int contentSeed = 0; // near-duplicates share their predecessor's seed
    bool nearDuplicate = false;
    bool secret = false;
    bool qr = false;
    QDateTime taken;
};

// A terminal window on a desktop picture: light monospace text of 10 pixels on a dark
// background, as a shell session looks in a screenshot of the whole screen.
QImage renderTerminal(const Plan &plan)
{
    std::mt19937 rng(plan.contentSeed);
    std::uniform_int_distribution<int> hue(0, 359), pick(0, int(kWords.size()) - 1), amount(100, 99999);
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient wallpaper(0, 0, 1920, 1080);
    wallpaper.setColorAt(0, QColor::fromHsv(hue(rng), 120, 140));
    wallpaper.setColorAt(1, QColor::fromHsv(hue(rng), 160, 70));
    p.fillRect(image.rect(), wallpaper);
    p.fillRect(0, 0, 1920, 28, QColor(16, 16, 18));
    const QRect window(160 + hue(rng), 120 + hue(rng) / 2, 1000, 620);
    p.fillRect(window.adjusted(0, -30, 0, 0), QColor(43, 43, 43));
    p.fillRect(window, QColor(48, 10, 36));

    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(10);
    p.setFont(font);
    const int lineHeight = QFontMetrics(font).lineSpacing() + 1;
    const int lines = (window.height() - 12) / lineHeight;
    for (int i = 0; i < lines; ++i) {
        const int y = window.top() + 16 + i * lineHeight;
        QString line;
        if (plan.secret && i == lines / 2)
            line = QStringLiteral("$ export ") + kSecrets.at(plan.index % kSecrets.size());
        else if (plan.nearDuplicate && i == lines - 1)
            line = QStringLiteral("edited at %1").arg(plan.taken.toString(QStringLiteral("hh:mm:ss")));
        else if (i % 4 == 0)
            line = QStringLiteral("user@host:~/%1$ %2 %3").arg(kWords.at(pick(rng)).toLower(), kWords.at(pick(rng)).toLower(),
                                                              kWords.at(pick(rng)).toLower());
        else
            line = QStringLiteral("-rw-r--r-- 1 user user %1 Dec 14 10:31 %2.txt").arg(amount(rng), 6).arg(kWords.at(pick(rng)));
        p.setPen(i % 4 == 0 ? QColor(138, 226, 52) : QColor(211, 215, 207));
        p.drawText(window.left() + 6, y, line);
    }
    return image;
}

QImage render(const Plan &plan)
{
    // One shot in five is a terminal on a desktop.
    if (plan.contentSeed % 5 == 1)
        return renderTerminal(plan);
    std::mt19937 rng(plan.contentSeed);
    const bool wide = (plan.contentSeed % 2) == 0;
    const QSize size = wide ? QSize(1920, 1080) : QSize(1440, 900);
    const bool dark = (plan.contentSeed % 3) == 0;
    const QColor background = dark ? QColor(30, 31, 34) : QColor(246, 246, 248);
    const QColor text = dark ? QColor(220, 220, 225) : QColor(28, 28, 30);
    const QColor chrome = dark ? QColor(45, 46, 50) : QColor(228, 228, 232);

    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(0, 0, size.width(), 38, chrome);
    p.fillRect(0, 38, 260, size.height() - 38, chrome.darker(dark ? 80 : 104));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(QColor::fromHsv(i * 40, 200, 230));
        p.setPen(Qt::NoPen);
        p.drawEllipse(14 + i * 22, 12, 13, 13);
    }

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(text);
    std::uniform_int_distribution<int> pick(0, int(kWords.size()) - 1);
    for (int i = 0; i < 14; ++i)
        p.drawText(24, 70 + i * 30, kWords.at(pick(rng)));

    font.setPixelSize(std::uniform_int_distribution<int>(14, 20)(rng));
    p.setFont(font);
    const int lineHeight = font.pixelSize() * 2;
    const int lines = (size.height() - 120) / lineHeight;
    QStringList body;
    for (int i = 0; i < lines; ++i)
        body << uiLine(rng);
    if (plan.secret)
        body[lines / 2] = kSecrets.at(plan.index % kSecrets.size());
    if (plan.nearDuplicate)
        body[lines - 1] = QStringLiteral("edited at %1").arg(plan.taken.toString(QStringLiteral("hh:mm:ss")));
    for (int i = 0; i < lines; ++i)
        p.drawText(300, 90 + i * lineHeight, body.at(i));
    if (plan.nearDuplicate)
        p.fillRect(size.width() - 60, size.height() - 40, 12, 22, text);

    if (plan.qr) {
        const QImage code = qrCode(QStringLiteral("https://example.com/ticket/%1").arg(plan.index), 240);
        p.drawImage(size.width() - 320, 80, code);
    }
    return image;
}

QString fileName(const Plan &plan)
{
    // GNOME's screenshot tool and KDE's Spectacle name their files differently.
    if (plan.index % 2 == 0)
        return plan.taken.toString(QStringLiteral("'Screenshot from 'yyyy-MM-dd hh-mm-ss'.png'"));
    return plan.taken.toString(QStringLiteral("'Screenshot_'yyyyMMdd_hhmmss'.png'"));
}

QString folderFor(const QString &root, const Plan &plan, bool nested)
{
    if (!nested)
        return root;
    return root + '/' + plan.taken.toString(QStringLiteral("yyyy")) + '/' + plan.taken.toString(QStringLiteral("yyyy-MM"));
}

bool writePng(const QImage &image, const QString &path, const QDateTime &taken)
{
    QImageWriter writer(path, "png");
    writer.setQuality(85); // fast deflate: screenshots are mostly flat areas
    if (!writer.write(image))
        return false;
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(taken, QFileDevice::FileModificationTime);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a synthetic screenshot library."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("out"), QStringLiteral("Folder to write into."), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("count"), QStringLiteral("Number of files."), QStringLiteral("n"), QStringLiteral("100")});
    parser.addOption({QStringLiteral("unique"), QStringLiteral("Distinct images to render; the rest are hard links."), QStringLiteral("k")});
    parser.addOption({QStringLiteral("seed"), QStringLiteral("Random seed."), QStringLiteral("s"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("start"), QStringLiteral("Time of the first shot (ISO 8601, local)."), QStringLiteral("time"),
                      QStringLiteral("2026-12-14T10:31:22")});
    parser.addOption({QStringLiteral("nested"), QStringLiteral("Spread files over yyyy/yyyy-MM folders.")});
    parser.process(app);

    const QString out = parser.value(QStringLiteral("out"));
    if (out.isEmpty()) {
        std::fprintf(stderr, "make_library: --out is required\n");
        return 2;
    }
    const int count = parser.value(QStringLiteral("count")).toInt();
    const int unique = parser.isSet(QStringLiteral("unique")) ? qBound(1, parser.value(QStringLiteral("unique")).toInt(), count) : count;
    const int seed = parser.value(QStringLiteral("seed")).toInt();
    const bool nested = parser.isSet(QStringLiteral("nested"));
    QDateTime taken = QDateTime::fromString(parser.value(QStringLiteral("start")), Qt::ISODate);
    if (!taken.isValid() || count < 0) {
        std::fprintf(stderr, "make_library: bad --start or --count\n");
        return 2;
    }

    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> gap(1, 300), roll(0, 99);
    QList<Plan> plans;
    plans.reserve(count);
    for (int i = 0; i < count; ++i) {
        Plan plan;
        plan.index = i;
        plan.taken = taken;
        const int r = roll(rng);
        plan.nearDuplicate = i > 0 && r < 5;
        plan.contentSeed = plan.nearDuplicate ? plans.last().contentSeed : seed * 1000003 + i;
        plan.secret = roll(rng) < 10;
        plan.qr = roll(rng) < 7;
        plans << plan;
        taken = taken.addSecs(gap(rng)); // names have second resolution: keep them distinct
    }

    QElapsedTimer timer;
    timer.start();
    std::atomic<int> failed = 0;
    QSet<QString> folders;
    for (const Plan &plan : plans)
        folders.insert(folderFor(out, plan, nested));
    for (const QString &folder : std::as_const(folders))
        QDir().mkpath(folder);

    QtConcurrent::blockingMap(plans.begin(), plans.begin() + unique, [&](const Plan &plan) {
        const QString path = folderFor(out, plan, nested) + '/' + fileName(plan);
        if (!writePng(render(plan), path, plan.taken))
            ++failed;
    });
    for (int i = unique; i < count; ++i) {
        const Plan &source = plans.at(i % unique);
        const QString from = folderFor(out, source, nested) + '/' + fileName(source);
        const QString to = folderFor(out, plans.at(i), nested) + '/' + fileName(plans.at(i));
        if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            ++failed;
    }

    std::printf("wrote %d files (%d rendered) into %s in %.1f s\n", count - failed.load(), unique, qPrintable(out),
                timer.elapsed() / 1000.0);
    return failed.load() == 0 ? 0 : 1;
}
