/*
 * Works out the process's role from the name it was started under, maps both roles onto one base
 * identifier, and opens the preferences suite they share. runningIdentifier() returns a test
 * override when one is active and otherwise derives the identifier from argv[0];
 * bundleIdentifier() and isMenuBarHelper() are computed from it. defaults() opens the suite once,
 * copying keys from the old domain on its first open. The override is an optional of an optional
 * behind a mutex, so "no override" differs from "overridden to nothing".
 */
#include "core/app_identity.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <mutex>

#include "core/defaults_suite.h"

namespace {

QMutex overrideMutex;
// Set while a test replaces the running identifier.
std::optional<std::optional<QString>> overriddenIdentifier;

// argv[0] as the process was started, symbolic links not resolved: the
// companion is a link named lumbrix-menubar to the same program.
QString startName()
{
    // Qt's argument list needs the application object; before it exists, the first NUL-terminated
    // field of /proc/self/cmdline is read, at most 4096 bytes.
    if (QCoreApplication::instance()) {
        const QStringList arguments = QCoreApplication::arguments();
        if (!arguments.isEmpty())
            return arguments.first();
    }
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = cmdline.read(4096);
    return QFile::decodeName(bytes.left(bytes.indexOf('\0')));
}

} // namespace

namespace app_identity {

QString fallbackIdentifier()
{
    return QStringLiteral(LUMBRIX_BUNDLE_ID);
}

std::optional<QString> runningIdentifier()
{
    {
        QMutexLocker lock(&overrideMutex);
        if (overriddenIdentifier)
            return *overriddenIdentifier;
    }
    // Only the last path component is compared, exactly and case-sensitively.
    if (QFileInfo(startName()).fileName() == QLatin1String(companionExecutableName))
        return fallbackIdentifier() + QLatin1String(menuBarSuffix);
    return fallbackIdentifier();
}

QString bundleIdentifier(const std::optional<QString> &running)
{
    if (!running)
        return fallbackIdentifier();
    QString id = *running;
    // Example: "base.menubar" becomes "base"; only one suffix goes, so "base.menubar.menubar"
    // keeps one.
    if (id.endsWith(QLatin1String(menuBarSuffix)))
        id.chop(int(qstrlen(menuBarSuffix)));
    return id;
}

bool isMenuBarHelper(const std::optional<QString> &running)
{
    // This amounts to ending in the suffix: stripping it and adding it back gives the same text.
    return running && *running == bundleIdentifier(running) + QLatin1String(menuBarSuffix);
}

QString bundleIdentifier()
{
    return bundleIdentifier(runningIdentifier());
}

bool isMenuBarHelper()
{
    return isMenuBarHelper(runningIdentifier());
}

bool isThisApplication(const QString &identifier)
{
    // Both sides are stripped, so the companion's identifier matches the main application's and
    // the other way round; an empty string never matches.
    return !identifier.isEmpty() && bundleIdentifier(identifier) == bundleIdentifier();
}

QString suitesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/lumbrix");
}

QString suitePath(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name + QStringLiteral(".json");
}

std::unique_ptr<DefaultsSuite> openDefaults(const QString &folder, const QString &name)
{
    auto suite = std::make_unique<DefaultsSuite>(suitePath(folder, name));
    const QString flag = QLatin1String(migrationFlagKey);
    // The flag lives in the suite file itself, so the migration runs once per file, not once per
    // process.
    if (defaults_value::asBool(suite->value(flag)).value_or(false))
        return suite;
    // Keys the shared suite already has keep its value; the old domain itself
    // is left as it is.
    if (const std::optional<QVariantMap> old = DefaultsSuite::readFile(suitePath(folder, QLatin1String(oldDomainName)))) {
        for (auto it = old->begin(); it != old->end(); ++it) {
            // Keys already in the shared suite keep their values.
            if (!suite->contains(it.key()))
                suite->setValue(it.key(), it.value());
        }
    }
    // Set even when no old domain exists, so its file is not looked for again.
    suite->setValue(flag, true);
    return suite;
}

DefaultsSuite &defaults()
{
    static std::once_flag once;
    static std::unique_ptr<DefaultsSuite> suite;
    // call_once opens the suite exactly once, even with first uses on several threads; it then
    // lives until the process exits.
    std::call_once(once, [] { suite = openDefaults(suitesFolder(), bundleIdentifier()); });
    return *suite;
}

ScopedRunningIdentifier::ScopedRunningIdentifier(std::optional<QString> identifier)
{
    QMutexLocker lock(&overrideMutex);
    // The earlier override, or its absence, is saved, so nested scopes restore in reverse order.
    m_previous = overriddenIdentifier;
    overriddenIdentifier.emplace(std::move(identifier));
}

ScopedRunningIdentifier::~ScopedRunningIdentifier()
{
    QMutexLocker lock(&overrideMutex);
    overriddenIdentifier = m_previous;
}

} // namespace app_identity
