// Sealed sync throughput: 1,000 image-sized files of random bytes (about 300 MB) synced
// into an empty vault, then from that vault into an empty library, each beside the
// floor of the same bytes copied once with `cp` and sealed once at the rate that
// `openssl speed -evp aes-256-gcm` measures in the same run.
// Usage: sync_bench [file count] [work folder]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "maintenance/encrypted_sync.h"

#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

double megabytes(qint64 bytes)
{
    return double(bytes) / 1e6;
}

qint64 makeLibrary(const QString &root, int count)
{
    QRandomGenerator random(42);
    qint64 total = 0;
    for (int i = 0; i < count; ++i) {
        // 200 to 400 kB, like a compressed screenshot: random bytes do not compress.
        const qsizetype size = 200000 + qsizetype(random.bounded(200000));
        QByteArray bytes(size, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
        memcpy(bytes.data(), "\x89PNG\r\n\x1a\n", 8);
        const QString folder = root + QStringLiteral("/2024/2024-%1").arg(i % 12 + 1, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/Screenshot %1.png").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
        total += size;
    }
    return total;
}

double secondsOf(const std::function<void()> &work)
{
    // Each timed step starts with no dirty pages left over from the one before.
    ::sync();
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Bytes per second that OpenSSL seals with AES-256-GCM in 16 kB blocks.
double opensslSealRate()
{
    QProcess speed;
    speed.start(QStringLiteral("openssl"), { QStringLiteral("speed"), QStringLiteral("-mr"), QStringLiteral("-evp"),
                                             QStringLiteral("aes-256-gcm"), QStringLiteral("-bytes"),
                                             QStringLiteral("16384"), QStringLiteral("-seconds"), QStringLiteral("2") });
    speed.waitForFinished(60000);
    for (const QByteArray &line : speed.readAllStandardOutput().split('\n')) {
        if (line.startsWith("+F:"))
            return line.mid(line.lastIndexOf(':') + 1).toDouble();
    }
    return 0;
}

void report(const char *name, qint64 bytes, double seconds, double floorSeconds)
{
    std::printf("%-28s %8.3f s %9.1f MB/s   floor %8.3f s %9.1f MB/s   ratio %.2f\n", name, seconds,
                megabytes(bytes) / seconds, floorSeconds, megabytes(bytes) / floorSeconds, seconds / floorSeconds);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    QTemporaryDir work(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/sync-bench-XXXXXX")
                                : QDir::tempPath() + QStringLiteral("/sync-bench-XXXXXX"));
    const QString library = work.filePath(QStringLiteral("library"));
    const QString vault = work.filePath(QStringLiteral("vault"));
    const QString restored = work.filePath(QStringLiteral("restored"));
    const QString passphrase = QStringLiteral("benchmark passphrase");

    const qint64 bytes = makeLibrary(library, count);
    std::printf("%d files, %.1f MB\n", count, megabytes(bytes));

    const double copySeconds = secondsOf([&] {
        QProcess::execute(QStringLiteral("cp"), { QStringLiteral("-r"), library, work.filePath(QStringLiteral("copy")) });
    });
    const double sealRate = opensslSealRate();
    const double sealSeconds = sealRate > 0 ? double(bytes) / sealRate : 0;
    const double floorSeconds = copySeconds + sealSeconds;
    std::printf("floor: cp %.3f s (%.1f MB/s) + AES-256-GCM sealing %.3f s (%.1f MB/s) = %.3f s\n", copySeconds,
                megabytes(bytes) / copySeconds, sealSeconds, sealRate / 1e6, floorSeconds);

    std::optional<encrypted_sync::SyncResult> exported;
    std::optional<encrypted_sync::SyncResult> imported;
    LumbrixError error;
    const double exportSeconds = secondsOf([&] { exported = encrypted_sync::run(library, vault, passphrase, &error); });
    const double importSeconds = secondsOf([&] { imported = encrypted_sync::run(restored, vault, passphrase, &error); });
    if (!exported || !imported || exported->exported != count || imported->imported != count) {
        std::fprintf(stderr, "sync failed: %s\n", qPrintable(error.message));
        return 1;
    }
    report("library -> empty vault", bytes, exportSeconds, floorSeconds);
    report("vault -> empty library", bytes, importSeconds, floorSeconds);
    return 0;
}
