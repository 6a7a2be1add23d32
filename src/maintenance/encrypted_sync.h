// Two-way mirror of the library's images with a flat vault folder of sealed files,
// so that machines sharing one passphrase exchange their images through the vault.
#pragma once

#include <QString>
#include <QStringList>

#include "core/lumbrix_error.h"

#include <optional>

namespace encrypted_sync {

struct SyncResult {
    int exported = 0; // vault files written in this run
    int imported = 0; // library files written in this run
    // Vault files that could not be read: too short, not opened with the key, or
    // not holding an envelope. They are left to the export like missing ones.
    int unreadable = 0;

    bool operator==(const SyncResult &) const = default;
};

// Imports newer vault content into the library, then seals newer library images into
// the vault. Blocks for the whole run, keeps its state in local values and touches
// nothing shared, so it may run on any worker thread; the caller must not start two
// runs on the same folders at once. Never deletes a file and never writes over a file of
// the library: a library file older than its vault copy goes to the Trash, and the vault
// copy takes its place; when it cannot, the older file is put back where it was. Vault
// entries are read only when they are regular files of bounded size, never through a
// link. The passphrase and the key derived from it are never logged or written, and the
// run's copies of them are wiped before it returns.
// On failure returns nothing and fills `error`: domain "Lumbrix.Sync" with code 1 for a
// passphrase under 8 characters or one that opens none of the sealed files in the vault
// (the run then writes nothing), code 2 for a library file that could not be moved
// to the Trash, "POSIX" for folder, read and write failures, "OpenSSL" when sealing
// fails. Files written before a failure stay written.
// `importedPaths`, when given, receives the paths relative to the library of the files
// the import wrote, however the run ends: whatever was known of their old content is
// stale.
std::optional<SyncResult> run(const QString &library, const QString &vault, const QString &passphrase,
                              LumbrixError *error = nullptr, QStringList *importedPaths = nullptr);

// For tests: stands in for the renameat2() call that gives an imported library file
// its name, so that a failure there can be made; nullptr puts the real call back.
// Set only while no run is going.
using RenameCall = int (*)(int, const char *, int, const char *, unsigned int);
void setPlacingRenameForTests(RenameCall call);

// The files at these paths relative to the library, spelled as a scan of `library`
// lists them (an envelope's path may hold "//" or "." components).
QStringList libraryPaths(const QString &library, const QStringList &relativePaths);

// The vault file that holds the image at this path relative to the library.
QString vaultFileName(const QString &relativePath);

// False for a path that must never be joined to the library folder: empty, absolute,
// holding a ".." component or a NUL character.
bool isSafeRelativePath(const QString &relativePath);

} // namespace encrypted_sync
