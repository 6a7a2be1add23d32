// Which role this process plays (main application or menu-bar companion) and
// the preferences suite that both roles share.
#pragma once

#include <QString>

#include <memory>
#include <optional>

class DefaultsSuite;

namespace app_identity {

// The base identifier, fixed at build time; also used when the process was
// started under no identifier at all.
QString fallbackIdentifier();
// The program's executable; the companion is this same program started under
// the second name.
inline constexpr char executableName[] = "lumbrix";
inline constexpr char companionExecutableName[] = "lumbrix-menubar";
inline constexpr char menuBarSuffix[] = ".menubar";

// The identifier the process was started under: the base identifier, or the
// companion's (base + ".menubar") when argv[0] names the companion executable.
// Tests replace it with ScopedRunningIdentifier.
std::optional<QString> runningIdentifier();

// The base identifier with one trailing ".menubar" removed; the main
// application and the companion get the same value.
QString bundleIdentifier();
// True exactly when the running identifier is the base one + ".menubar".
bool isMenuBarHelper();

// True when `identifier` names this program in either of its roles (the main
// application and the companion are one application in two processes).
bool isThisApplication(const QString &identifier);

// Pure forms of the two above, for a given running identifier.
QString bundleIdentifier(const std::optional<QString> &running);
bool isMenuBarHelper(const std::optional<QString> &running);

// The shared suite, opened (and migrated) once per process on first use.
DefaultsSuite &defaults();

// Where suites live: a folder "lumbrix" in the XDG configuration folder.
QString suitesFolder();
QString suitePath(const QString &folder, const QString &name);
// The suite of earlier versions, copied into the shared suite once.
inline constexpr char oldDomainName[] = "local.lumbrix";
inline constexpr char migrationFlagKey[] = "didMigrateLocalLumbrixDefaults";

// Opens the suite named `name` in `folder` and runs the one-time migration
// from the old domain in the same folder.
std::unique_ptr<DefaultsSuite> openDefaults(const QString &folder, const QString &name);

// Replaces the running identifier for as long as it lives (nothing = a process
// started without an identifier).
class ScopedRunningIdentifier {
public:
    explicit ScopedRunningIdentifier(std::optional<QString> identifier);
    ~ScopedRunningIdentifier();
    ScopedRunningIdentifier(const ScopedRunningIdentifier &) = delete;
    ScopedRunningIdentifier &operator=(const ScopedRunningIdentifier &) = delete;

private:
    std::optional<std::optional<QString>> m_previous;
};

} // namespace app_identity
