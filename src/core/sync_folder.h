// Where the sealed files of the encrypted sync may go. The sync folder lies
// apart from every folder the program reads shots from: where it held one,
// the shots there would be shared unsealed; where it lay inside one, its
// sealed files would be written among the shots.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace sync_folder {

// The folder with links and ".." resolved as the kernel walks them, also in
// the part of it that exists when the rest does not yet.
QString resolved(const QString &path);
// Whether `outer` is `inner` or holds it, however either is spelled: through
// links, "..", or a bind mount of the other.
bool isOrHolds(const QString &outer, const QString &inner);

// Why `sync` cannot be the sync folder of this library and these watched
// folders, or nothing when it lies apart from all of them.
std::optional<QString> overlap(const QString &sync, const QString &library, const QStringList &watched);

} // namespace sync_folder
