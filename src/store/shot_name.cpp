#include "store/shot_name.h"

namespace shot_name {

QString problem(const QString &name)
{
    if (name.contains(QLatin1Char('/')))
        return QStringLiteral("A file name cannot contain “/”.");
    if (name.contains(QChar(u'\0')))
        return QStringLiteral("A file name cannot contain a NUL character.");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("“%1” is not a file name.").arg(name);
    return {};
}

QString extension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

QString withExtension(const QString &name, const QString &currentName)
{
    if (name.isEmpty() || !extension(name).isEmpty())
        return name;
    const QString ext = extension(currentName);
    return ext.isEmpty() ? name : name + QLatin1Char('.') + ext;
}

} // namespace shot_name
