// Which application (or the desktop) a shot shows, worked out afresh from the
// shot's shown name, recognised text and trusted frontmost application.
#pragma once

#include "core/shot.h"
#include "core/text_match.h"

#include <QString>

#include <cstddef>

struct ContentGroup {
    enum class Kind { desktop, app, unknown };

    // "app:" + lower-cased title, "desktop" or "unknown".
    QString key;
    QString title;
    Kind kind = Kind::unknown;
    // The application's identifier (a desktop-entry id on Linux), "" when not known.
    QString bundleID;

    bool operator==(const ContentGroup &) const = default;

    static ContentGroup forShot(const Shot &shot);
    // The same, with the shot's text already prepared; the text is read only
    // when the shown name leaves the group open.
    static ContentGroup forShot(const Shot &shot, const text_match::LoweredText &text);
    // Whether forShot reads the recognised text at all.
    static bool readsText(const Shot &shot);
    // The canonical group for an application name; a bare domain name counts
    // as a web page in the default web browser, "Desktop" as the desktop.
    static ContentGroup namedApplication(const QString &name, const QString &bundleID);

    static ContentGroup desktopGroup();
    static ContentGroup unknownGroup();
};

size_t qHash(const ContentGroup &group, size_t seed = 0);

// The stack under which the store gathers a shot.
struct StackAssignment {
    QString identity;
    QString title;
    QString symbol;
    QString bundleID;

    bool operator==(const StackAssignment &) const = default;
};

size_t qHash(const StackAssignment &assignment, size_t seed = 0);
