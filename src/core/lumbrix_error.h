// An error raised by the program itself: a domain ("Lumbrix", "Lumbrix.Sync",
// "Lumbrix.Recording", or the file system's), a code and a readable message.
#pragma once

#include <QString>

struct LumbrixError {
    QString domain;
    int code = 0;
    QString message;

    bool operator==(const LumbrixError &) const = default;
};
