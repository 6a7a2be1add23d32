// Libraries of one layout, as people gather them where they take most
// screenshots: dark terminals, document pages, chats and near-blank pages,
// each shot with other text, so that their hashes lie in one chain of near
// hashes. Among them a few true copies (re-encoded as JPEG at quality 60, or
// resized to 90 %), each next to its original.
//
// Needs a QGuiApplication (for the fonts); draws on all cores.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace one_layout {

enum class Kind { terminal, document, chat, nearBlank };

struct Made {
    QString path;
    QString text;
};

// Writes `count` PNG screenshots of one layout into `folder`, each with other
// text, and returns each file with the text a reading gives of it (the drawn
// lines, one per line). The same kind, count and seed give the same files:
// those already in `folder` are kept, not drawn again.
QList<Made> make(Kind kind, int count, const QString &folder, quint32 seed);

// How many of `count` shots are copies of the shot before them.
int trueCopies(int count);

// "terminal", "document", "chat", "nearBlank".
QString nameOf(Kind kind);
std::optional<Kind> kindNamed(const QString &name);

} // namespace one_layout
