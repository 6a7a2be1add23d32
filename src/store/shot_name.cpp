/*
 * Checks and completes the names typed to rename a shot: the characters and byte lengths the file
 * system refuses, and the extension to keep.
 */
#include "store/shot_name.h"

#include <QFile>

#include <climits>

#include "core/shot_file.h"

namespace shot_name {

namespace {

QString longestName()
{
    return QStringLiteral("A file name can be at most %1 bytes long").arg(NAME_MAX);
}

} // namespace

QString problem(const QString &name)
{
    if (name.contains(QLatin1Char('/')))
        return QStringLiteral("A file name cannot contain “/”.");
    if (name.contains(QChar(u'\0')))
        return QStringLiteral("A file name cannot contain a NUL character.");
    // Only the bare names are refused; "..x" and ".hidden" pass.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("“%1” is not a file name.").arg(name);
    return {};
}

QString lengthProblem(const QString &name)
{
    // Measured as the file system will see it: bytes, not characters.
    if (const qsizetype bytes = QFile::encodeName(name).size(); bytes > NAME_MAX)
        return longestName() + QStringLiteral("; this one has %1.").arg(bytes);
    return {};
}

QString tooLong()
{
    return longestName() + QLatin1Char('.');
}

QString extension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot, or only a leading one as in ".bashrc", gives no extension.
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

QString withExtension(const QString &name, const QString &currentName)
{
    // "Report v1.2" with the current name "a.png" becomes "Report v1.2.png"; a name whose
    // lowercased extension is an image type stays as typed.
    if (name.isEmpty() || shot_file::imageTypes().contains(extension(name).toLower()))
        return name;
    const QString ext = extension(currentName);
    return ext.isEmpty() ? name : name + QLatin1Char('.') + ext;
}

} // namespace shot_name
