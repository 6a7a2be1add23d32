// A stack: two or more shots of one recognised application, offered in the
// sidebar as a one-click view. Built by the store on every reload, never stored.
#pragma once

#include "core/shot.h"

#include <QSet>
#include <QString>

#include <cstddef>

struct ShotStack {
    QString id;        // "stack:" + the content group's key
    QString title;
    QString symbol;
    QString bundleID;
    QSet<qint64> shotIDs;
    TimeStamp newest = 0; // capture date of the newest member

    bool operator==(const ShotStack &) const = default;
};

size_t qHash(const ShotStack &stack, size_t seed = 0);
