// Image files on disk: which extensions count as images, the metadata a new
// shot takes from its file, decoding with the orientation applied, thumbnails,
// free names beside existing ones, and moves and copies that never replace a
// file. Every function is safe on any thread and never fails: each has a
// fallback value.
#pragma once

#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>

#include <optional>

#include "core/shot.h"

namespace shot_file {

// Lower-case extensions without the dot: png, jpg, jpeg, heic, tiff, gif, webp.
const QSet<QString> &imageTypes();
// The path's extension, lower-cased, is one of imageTypes().
bool hasImageExtension(const QString &path);

// Nothing larger is decoded: files come from anywhere.
inline constexpr qint64 maxDecodedPixels = 64LL * 1024 * 1024;
inline constexpr int maxDecodedSide = 65535;

// The earlier of the file's birth and modification times (a copied file is
// born at the copy but keeps its modification time), else now.
TimeStamp created(const QString &path);
// Stored pixel size of the first image (before any orientation); (0, 0) when
// the file is not an image.
QSize dimensions(const QString &path);
// Bytes; 0 when the size cannot be read.
qint64 size(const QString &path);
// What a row keeps of its file to notice a later write in its place: the
// size and the modification time in nanoseconds since 1970. Not the status
// change time, which a move or an extended attribute also sets. Absent when
// nothing can be read at the path.
struct Stamp {
    qint64 bytes = 0;
    qint64 modifiedNs = 0;
    bool operator==(const Stamp &) const = default;
};
std::optional<Stamp> stamp(const QString &path);

// What tells one content of a path from the next: a file written in its
// place (replaced whole, or written over) has another version.
struct Version {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 bytes = 0;
    qint64 changedNs = 0; // status change time
    bool operator==(const Version &) const = default;
};
// Absent when nothing can be read at the path.
std::optional<Version> version(const QString &path);

// The extended attribute in which our capture helper marks a file it wrote
// with how it was taken: "selection", "window" or "display".
inline constexpr char captureTypeAttribute[] = "user.lumbrix.capture-type";
// The mark's value, or "" when the file has none (or another value).
QString captureType(const QString &path);
// Writes the mark; false when the file system refuses extended attributes.
bool markCaptureType(const QString &path, const QString &type);
// Whether a file counts as a screen capture: marked by our helper, or else
// named like the system's screenshots ("Screenshot", "Screen Shot",
// "CleanShot", "Simulator Screenshot"; case-sensitive).
bool isScreenCapture(const QString &path);

// The file holds more than one image: an animation (GIF, WebP, APNG) or a
// document of several pages (TIFF). False when it cannot be read.
bool hasSeveralFrames(const QString &path);

// The first image, full size, orientation applied; null when unreadable.
QImage decode(const QString &path);
// The first image scaled so that its longer side is at most maxPixel (never
// enlarged), orientation applied, always computed from the full image; null
// when unreadable.
QImage thumbnail(const QString &path, int maxPixel);
// The same size by the quickest route, for showing: its pixels may differ a
// little from thumbnail()'s, so it is never hashed. `original` receives the
// size of the stored image.
QImage displayThumbnail(const QString &path, int maxPixel, QSize *original = nullptr);

// A path in the same folder at which nothing exists (no file, folder or link,
// dangling links included): the path itself, else "base 2.ext", "base 3.ext"...
// counting as far as needed. Another process can take the name before it is
// used: write through the functions below, which never replace.
QString uniqueURL(const QString &path);

// Moves a file to `to`, or to the next free name beside it when something is
// already there; never replaces anything. Works across file systems: a copy as
// copyWithoutReplacing() makes it, then the source is removed. The path used,
// or nothing when the move failed (the source is then where it was).
std::optional<QString> moveWithoutReplacing(const QString &from, const QString &to);
// Renames a file within one file system to exactly `to`; false, changing
// nothing, when anything is there already or the rename fails.
bool renameWithoutReplacing(const QString &from, const QString &to);
// Copies a file to `to`, or to the next free name beside it; never replaces
// anything. Keeps the permission bits, modification time and capture-type
// mark. The copy is written and synced under a hidden name and only then takes
// its name, so a crash never leaves a short file under a real name. The path
// used, or nothing on failure (no partial copy is left).
std::optional<QString> copyWithoutReplacing(const QString &from, const QString &to);

} // namespace shot_file
