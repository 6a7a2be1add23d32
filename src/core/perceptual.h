// The 64-bit difference hash of an image file, and groups of shots whose hashes
// are close (near-duplicates).
#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <functional>

#include "core/shot.h"

namespace perceptual {

// Bit r·8 + c is set when, in a 9 × 8 grey rendering of the image over white,
// pixel (r, c) is brighter than its right-hand neighbour. Never 0 for an image
// (0 means "not hashed"): an image without any such drop hashes to 1. 0 when
// the file cannot be read as an image. Safe on any thread.
qint64 hash(const QString &path);
// The same for an image already decoded (any size).
qint64 hash(const QImage &image);

// Number of differing bits, 0 to 64.
int distance(qint64 a, qint64 b);

// Groups of two or more hashed shots within `tolerance` bits of the group's
// first shot, each newest first; the groups largest first.
QList<QList<Shot>> groups(const QList<Shot> &shots, int tolerance);
// The same groups as positions in `shots`.
QList<QList<qsizetype>> groupPositions(const QList<Shot> &shots, int tolerance);
// The groups at `positions` (from groupPositions over a list holding the same
// ids, hashes and dates at the same places) with the records of `shots`.
QList<QList<Shot>> groupsAt(const QList<Shot> &shots, const QList<QList<qsizetype>> &positions);

// Shots joined by chains of hashes, each within `tolerance` bits of the
// next: positions in `shots` in list order, only those of two or more, in the
// order of their first shot. A copy whose hash lies nearer another shot's than
// its original's is still with its original here.
QList<QList<qsizetype>> nearComponents(const QList<Shot> &shots, int tolerance);

// The groups among `candidates` (from nearComponents or groupPositions),
// positions in `shots`: each shot is confirmed by `alike(earlier, later)`
// against every earlier shot of its candidate within `tolerance` bits of it
// that is not in its group yet, and joins (and joins together) the groups of
// those it is alike to; so a copy need not resemble the group's newest shot,
// only one of its members. Groups of one are dropped; each group newest
// first (equal dates in list order); the groups largest first (equal sizes in the order of their first
// shots).
QList<QList<qsizetype>> confirmedPositions(const QList<Shot> &shots, const QList<QList<qsizetype>> &candidates,
                                           int tolerance, const std::function<bool(qsizetype, qsizetype)> &alike);

} // namespace perceptual
