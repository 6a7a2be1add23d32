// "Check for Updates…": asks the project's signed release feed whether a newer
// version exists and offers its page. Debian installs through its package
// manager, so nothing is ever downloaded or run here. The feed format is in
// docs/decisions/update-feed.md.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace updates {

// Whether update checks are on: an HTTPS feed address and a public key, neither
// still holding the build's "LUMBRIX_" placeholder, and not the companion.
bool isConfigured(const QString &feedAddress, const QString &publicKey, bool isMenuBarHelper);

// One release as the feed announces it.
struct Release {
    QString version;
    QUrl page;

    bool operator==(const Release &) const = default;
};

// Checks the signature of a feed document against the base64 Ed25519 public
// key and reads the release out of it. Nothing, with the reason in `error`,
// for a document that is malformed, unsigned or signed by another key.
std::optional<Release> verifiedRelease(const QByteArray &document, const QString &publicKey, QString *error);

// True when `candidate` is a later version than `running` ("1.10" > "1.9").
bool isNewer(const QString &candidate, const QString &running);

// What one check found.
struct CheckResult {
    enum class Kind { newer, upToDate, failed };
    Kind kind = Kind::failed;
    Release release;   // for newer
    QString error;     // for failed
};

} // namespace updates

class UpdateController : public QObject {
    Q_OBJECT

public:
    // The process's controller, configured from the build settings.
    static UpdateController &shared();

    // A controller over the given configuration; `present` shows a result
    // (null: the message boxes of the program).
    UpdateController(QString feedAddress, QString publicKey, bool isMenuBarHelper, QString runningVersion,
                     QObject *parent = nullptr);
    ~UpdateController() override;

    bool isConfigured() const { return m_configured; }

    // A check the user asked for; does nothing when not configured, or while a
    // check is under way.
    void checkForUpdates();

    void setPresenter(std::function<void(const updates::CheckResult &)> present) { m_present = std::move(present); }

signals:
    void checkFinished();

private:
    void finish(QNetworkReply *reply);
    void present(const updates::CheckResult &result);

    QString m_feedAddress;
    QString m_publicKey;
    QString m_runningVersion;
    bool m_configured = false;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    std::function<void(const updates::CheckResult &)> m_present;
};
