/*
 * Connects the recording calls to a separately built media module. The module is loaded at run
 * time through QLibrary, once per process, and yields a table of functions whose version must
 * equal media::apiVersion. Each public call first asks mediaApi for that table and fails with the
 * processor's own error when it is missing. Exports never write their target directly.
 * hiddenOutput creates a dot-prefixed file in the target folder, the module fills it, and publish
 * moves it to the requested name or the next free one, removing the hidden file whenever writing
 * or moving fails.
 */
#include "capture/recording_processor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <cerrno>

#include "capture/recording_media.h"
#include "core/shot_file.h"

namespace recording_processor {

namespace {

// Stores the error only when the caller passed a place for it, and returns false; every caller
// here discards that result.
bool fail(LumbrixError *error, LumbrixError value)
{
    if (error)
        *error = std::move(value);
    return false;
}

// Holds either a usable table with an empty problem, or null with the reason the last tried
// candidate failed.
struct LoadedMedia {
    const media::Api *api = nullptr;
    QString problem;
};

// The media module, loaded once: beside the program, where it is installed,
// or where the build put it.
LoadedMedia loadMedia()
{
    const QString name = QStringLiteral("liblumbrix_recording_media.so");
    QStringList candidates;
    // Without a QCoreApplication there is no program folder, so only the build-time path is tried.
    if (QCoreApplication::instance()) {
        const QString programs = QCoreApplication::applicationDirPath();
        // The installed lib folder next to the program's folder is tried first, then the program's
        // own folder.
        candidates << QDir(programs).filePath(QStringLiteral("../lib/lumbrix/") + name) << QDir(programs).filePath(name);
    }
    candidates << QStringLiteral(LUMBRIX_RECORDING_MEDIA_PATH);
    QString problem;
    for (const QString &candidate : candidates) {
        if (!QFileInfo::exists(candidate))
            continue;
        // Destroying a QLibrary does not unload the library, so the table returned from it stays
        // usable after this object goes out of scope.
        QLibrary library(candidate);
        using Entry = const media::Api *(*)();
        const auto entry = reinterpret_cast<Entry>(library.resolve("lumbrix_recording_media"));
        if (!entry) {
            problem = library.errorString();
            continue;
        }
        const media::Api *api = entry();
        // A table from a build of another version is rejected, and the search goes on with that
        // reason kept.
        if (api && api->version == media::apiVersion)
            return {api, {}};
        problem = QStringLiteral("%1 is of another version").arg(candidate);
    }
    // problem is still empty only when none of the candidate files existed.
    return {nullptr, problem.isEmpty() ? QStringLiteral("%1 was not found").arg(name) : problem};
}

const media::Api *mediaApi(LumbrixError *error)
{
    // A function-local static is initialised once, even when several threads call at once, and
    // never retried, so a failed load fails every later call the same way.
    static const LoadedMedia loaded = loadMedia();
    if (!loaded.api)
        fail(error, {QStringLiteral("Lumbrix.Recording"), 1,
                     QStringLiteral("Could not load the recording tools: %1").arg(loaded.problem)});
    return loaded.api;
}

// The process's file-creation mask, read without changing it (umask() would,
// for a moment, for every thread).
mode_t processUmask()
{
    // Parses the Umask field as octal: "Umask:\t0022" gives 022, and the export's mode then
    // becomes 0666 & ~022 = 0644.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
        }
    }
    // Used when the file cannot be opened or has no Umask line.
    return 022;
}

// A hidden file in `folder` that only this call uses; written in full before
// it takes its real name.
std::optional<QString> hiddenOutput(const QString &folder, const QString &suffix, LumbrixError *error)
{
    // QTemporaryFile replaces the XXXXXX with a unique pattern; the leading dot hides the file,
    // and it keeps the real suffix.
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral(".lumbrix-export-XXXXXX.") + suffix));
    // The file must survive this object's destruction; exportMovie, gif and publish remove it
    // themselves on failure.
    file.setAutoRemove(false);
    if (!file.open()) {
        // Any open failure is reported with the code EACCES and Qt's error text.
        fail(error, {QStringLiteral("POSIX"), EACCES,
                     QStringLiteral("Could not write into \u201c%1\u201d: %2").arg(folder, file.errorString())});
        return std::nullopt;
    }
    // A temporary file is private; the export gets the permissions of any new file.
    fchmod(file.handle(), 0666 & ~processUmask());
    // The handle closes when `file` is destroyed; the module then writes the file by its name.
    return file.fileName();
}

// Moves a complete hidden output to its name, or the next free one.
std::optional<QString> publish(const QString &hidden, const QString &to, LumbrixError *error)
{
    // The name actually written, which differs from `to` when that name is taken.
    auto written = shot_file::moveWithoutReplacing(hidden, to);
    if (!written) {
        // The hidden file is removed here, so a failed move leaves nothing behind.
        QFile::remove(hidden);
        fail(error, {QStringLiteral("POSIX"), EEXIST,
                     QStringLiteral("Could not save \u201c%1\u201d").arg(QFileInfo(to).fileName())});
    }
    return written;
}

// Replaces only the last extension, and a dot at index 0 does not count as one: "/a/clip.mov" with
// "trimmed.mov" gives "/a/clip.trimmed.mov", and "/a/.rec" with "gif" gives "/a/.rec.gif".
QString withExtension(const QString &recording, const QString &extension)
{
    const QFileInfo info(recording);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(base + QLatin1Char('.') + extension);
}

} // namespace

std::optional<double> duration(const QString &path, LumbrixError *error)
{
    const media::Api *api = mediaApi(error);
    // When the module is missing, `error` holds what mediaApi put there.
    return api ? api->duration(path, error) : std::nullopt;
}

std::optional<QList<TimeRange>> audibleRanges(const QString &path, LumbrixError *error,
                                              const std::atomic<bool> *cancelled)
{
    const media::Api *api = mediaApi(error);
    return api ? api->audibleRanges(path, error, cancelled) : std::nullopt;
}

std::optional<Composition> composition(const QString &path, double start, double end, bool removeSilence,
                                       LumbrixError *error, const std::atomic<bool> *cancelled)
{
    const media::Api *api = mediaApi(error);
    return api ? api->composition(path, start, end, removeSilence, error, cancelled) : std::nullopt;
}

std::optional<QString> exportMovie(const Composition &composition, const QString &to, LumbrixError *error,
                                   const std::atomic<bool> *cancelled)
{
    const media::Api *api = mediaApi(error);
    if (!api)
        return std::nullopt;
    // The hidden file is created in the folder of `to`, the same folder publish moves it within.
    const auto hidden = hiddenOutput(QFileInfo(to).absolutePath(), QStringLiteral("mov"), error);
    if (!hidden)
        return std::nullopt;
    // On failure or cancellation the partial file is removed, and the module's error is left in
    // `error`.
    if (!api->writeMovie(composition, *hidden, error, cancelled)) {
        QFile::remove(*hidden);
        return std::nullopt;
    }
    return publish(*hidden, to, error);
}

std::optional<QString> gif(const QString &path, double start, double end, int fps, bool removeSilence,
                           LumbrixError *error, const std::atomic<bool> *cancelled)
{
    // The composition is built before any file is created, so a failed or cancelled composition
    // leaves nothing.
    const auto kept = composition(path, start, end, removeSilence, error, cancelled);
    if (!kept)
        return std::nullopt;
    // Cannot be null here, since composition succeeded only through the same cached table.
    const media::Api *api = mediaApi(error);
    // Unlike exportMovie, the target is derived from the recording rather than passed in.
    const QString to = gifName(path);
    const auto hidden = hiddenOutput(QFileInfo(to).absolutePath(), QStringLiteral("gif"), error);
    if (!hidden)
        return std::nullopt;
    if (!api->writeGif(*kept, *hidden, fps, error, cancelled)) {
        QFile::remove(*hidden);
        return std::nullopt;
    }
    return publish(*hidden, to, error);
}

QString trimmedMovieName(const QString &recording)
{
    return withExtension(recording, QStringLiteral("trimmed.mov"));
}

QString gifName(const QString &recording)
{
    return withExtension(recording, QStringLiteral("gif"));
}

} // namespace recording_processor
