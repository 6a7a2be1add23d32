// Icons for the symbol names the program's views are described with: each
// name stands for one freedesktop icon name, loaded from the icon theme
// (the desktop's, else the Breeze theme the program installs as fallback).
#pragma once

#include <QIcon>
#include <QPalette>
#include <QString>
#include <QStringList>

namespace symbols {

// The freedesktop icon name for a symbol name; empty for a name the table
// does not know.
QString themeName(const QString &symbol);

// The icon for a symbol name; a null icon when the name is unknown or no
// installed theme has the icon.
QIcon icon(const QString &symbol);

// Every symbol name of the table, for tests.
QStringList knownSymbols();

// Makes Breeze the fallback icon theme, in its dark variant when the palette's
// window colour is dark. Call once the application object exists.
void installFallbackTheme(const QPalette &palette);

} // namespace symbols
