/*
 * Checks a signed release feed over HTTPS on request and reports the outcome in a message box or
 * to a presenter that was set. checkForUpdates starts one GET at a time, guarded by m_reply;
 * finish runs when the reply ends, checks the error, the final scheme and the size, hands the body
 * to verifiedRelease, which verifies an Ed25519 signature before reading the version and page, and
 * compares versions with isNewer. present then shows the result, and checkFinished is emitted
 * after it. The free functions in updates need no network, so they can be called on their own.
 */
#include "window/update_controller.h"

#include <QApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QVersionNumber>

#include "core/app_identity.h"
#include "platform/crypto.h"

namespace {

// A feed is a few hundred bytes; anything far larger is not one.
constexpr qint64 largestFeed = 64 * 1024;
constexpr int transferTimeoutMs = 30000;

} // namespace

namespace updates {

bool isConfigured(const QString &feedAddress, const QString &publicKey, bool isMenuBarHelper)
{
    const QLatin1String placeholder("LUMBRIX_");
    return feedAddress.startsWith(QLatin1String("https://")) && !feedAddress.contains(placeholder) &&
           !publicKey.isEmpty() && !publicKey.contains(placeholder) && !isMenuBarHelper;
}

std::optional<Release> verifiedRelease(const QByteArray &document, const QString &publicKey, QString *error)
{
    // A document that is not a JSON object gives an empty object, whose missing fields decode to
    // empty data and fail the checks below.
    const QJsonObject feed = QJsonDocument::fromJson(document).object();
    const QByteArray::FromBase64Result key =
        QByteArray::fromBase64Encoding(publicKey.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray::FromBase64Result release = QByteArray::fromBase64Encoding(
        feed.value(QLatin1String("release")).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray::FromBase64Result signature = QByteArray::fromBase64Encoding(
        feed.value(QLatin1String("signature")).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Ed25519 public keys are exactly 32 bytes, so a key decoding to any other length is refused
    // before verification.
    if (!key || key.decoded.size() != 32) {
        *error = QStringLiteral("the configured public key is not a base64 Ed25519 key");
        return std::nullopt;
    }
    if (!release || !signature || release.decoded.isEmpty()) {
        *error = QStringLiteral("the feed is not a signed release");
        return std::nullopt;
    }
    if (!crypto::ed25519Verify(key.decoded, release.decoded, signature.decoded)) {
        *error = QStringLiteral("the feed's signature does not match the configured key");
        return std::nullopt;
    }
    // Only what the signature covers is read from here on.
    const QJsonObject fields = QJsonDocument::fromJson(release.decoded).object();
    // StrictMode makes an address with invalid characters an invalid URL instead of repairing it.
    Release result{fields.value(QLatin1String("version")).toString(),
                   QUrl(fields.value(QLatin1String("page")).toString(), QUrl::StrictMode)};
    // A version like "2.1" passes; "beta" parses to a null version and fails, as does an http page
    // or one without a host.
    if (QVersionNumber::fromString(result.version).isNull() || !result.page.isValid() ||
        result.page.scheme() != QLatin1String("https") || result.page.host().isEmpty()) {
        *error = QStringLiteral("the signed release lacks a version or an https page");
        return std::nullopt;
    }
    return result;
}

bool isNewer(const QString &candidate, const QString &running)
{
    const QVersionNumber next = QVersionNumber::fromString(candidate);
    // Versions compare segment by segment as numbers, so "1.10" against "1.9" compares 10 with 9;
    // an unparsable candidate is never newer.
    return !next.isNull() && QVersionNumber::compare(next, QVersionNumber::fromString(running)) > 0;
}

} // namespace updates

UpdateController &UpdateController::shared()
{
    // Created on the first call and parented to the application object, so it is deleted with
    // qApp; feed, key and version come from build macros.
    static UpdateController *controller =
        new UpdateController(QStringLiteral(LUMBRIX_UPDATE_FEED), QStringLiteral(LUMBRIX_UPDATE_KEY),
                             app_identity::isMenuBarHelper(), QStringLiteral(LUMBRIX_VERSION), qApp);
    return *controller;
}

UpdateController::UpdateController(QString feedAddress, QString publicKey, bool isMenuBarHelper,
                                   QString runningVersion, QObject *parent)
    : QObject(parent), m_feedAddress(std::move(feedAddress)), m_publicKey(std::move(publicKey)),
      m_runningVersion(std::move(runningVersion)),
      m_configured(updates::isConfigured(m_feedAddress, m_publicKey, isMenuBarHelper))
{
}

UpdateController::~UpdateController() = default;

void UpdateController::checkForUpdates()
{
    // While m_reply is set, a second request does nothing; being a QPointer, it also clears itself
    // if the reply is destroyed.
    if (!m_configured || m_reply)
        return;
    if (!m_network) {
        // Created on the first check only, so an unconfigured controller never creates a network
        // manager.
        m_network = new QNetworkAccessManager(this);
        // Redirects may move between https addresses, never down to http.
        m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        // With HSTS on, Qt upgrades http addresses of hosts that sent that header to https.
        m_network->setStrictTransportSecurityEnabled(true);
    }
    QNetworkRequest request{QUrl(m_feedAddress)};
    request.setTransferTimeout(transferTimeoutMs);
    // Bypasses any cache so each check sees the current feed.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = m_network->get(request);
    // The reply itself is the connection's context, so the lambda goes with it; aborting past 64
    // KiB ends the reply with an error, which finish reports.
    connect(m_reply, &QNetworkReply::downloadProgress, m_reply, [reply = m_reply](qint64 received, qint64) {
        if (received > largestFeed)
            reply->abort();
    });
    connect(m_reply, &QNetworkReply::finished, this, [this, reply = m_reply] { finish(reply); });
}

void UpdateController::finish(QNetworkReply *reply)
{
    // deleteLater rather than delete, because finish runs from the reply's own finished signal.
    reply->deleteLater();
    m_reply = nullptr;
    updates::CheckResult result;
    if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
    } else if (reply->url().scheme() != QLatin1String("https")) {
        result.error = QStringLiteral("the feed was not served over https");
    } else {
        // Reading one byte past the limit tells an oversized body apart: 65,537 bytes are refused
        // without parsing, 65,536 are accepted.
        const QByteArray document = reply->read(largestFeed + 1);
        QString error;
        const std::optional<updates::Release> release =
            document.size() > largestFeed ? std::nullopt : updates::verifiedRelease(document, m_publicKey, &error);
        if (!release) {
            // verifiedRelease always sets an error when it fails, so an empty error means the size
            // check refused the document.
            result.error = error.isEmpty() ? QStringLiteral("the feed is too large") : error;
        } else if (updates::isNewer(release->version, m_runningVersion)) {
            result.kind = updates::CheckResult::Kind::newer;
            result.release = *release;
        } else {
            result.kind = updates::CheckResult::Kind::upToDate;
        }
    }
    // present can block in a modal dialog, so checkFinished comes only after the user has closed
    // it.
    present(result);
    emit checkFinished();
}

void UpdateController::present(const updates::CheckResult &result)
{
    // A presenter, once set, replaces every message box.
    if (m_present) {
        m_present(result);
        return;
    }
    QWidget *parent = QApplication::activeWindow();
    switch (result.kind) {
    case updates::CheckResult::Kind::newer: {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Software Update"),
                        QStringLiteral("Lumbrix %1 is available. You have %2.").arg(result.release.version,
                                                                                    m_runningVersion),
                        QMessageBox::NoButton, parent);
        box.setInformativeText(QStringLiteral("Install it through your package manager."));
        // Comparing clickedButton with this button opens the page only when it was pressed; Close
        // or dismissing the box opens nothing.
        QPushButton *page = box.addButton(QStringLiteral("Open Release Page"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Close);
        box.exec();
        if (box.clickedButton() == page)
            QDesktopServices::openUrl(result.release.page);
        break;
    }
    case updates::CheckResult::Kind::upToDate:
        QMessageBox::information(parent, QStringLiteral("Software Update"),
                                 QStringLiteral("Lumbrix %1 is the newest version.").arg(m_runningVersion));
        break;
    case updates::CheckResult::Kind::failed:
        QMessageBox::warning(parent, QStringLiteral("Software Update"),
                             QStringLiteral("The update check failed: %1").arg(result.error));
        break;
    }
}
