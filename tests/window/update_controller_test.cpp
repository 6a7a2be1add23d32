// Update checks: when they are on at all, what a signed feed must hold, and a
// check against a local HTTPS server, including a redirect down to plain HTTP.
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "support/event_wait.h"
#include "window/update_controller.h"

namespace {

using updates::CheckResult;

// An Ed25519 key pair made for the test.
struct SigningKey {
    // Each instance generates a fresh Ed25519 key, so two instances hold different keys and one
    // can act as the stranger below.
    SigningKey()
    {
        EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
    }
    ~SigningKey() { EVP_PKEY_free(key); }

    // An Ed25519 public key is 32 raw bytes; it is handed on as their base64, the form
    // verifiedRelease and the controller take.
    QString publicKey() const
    {
        unsigned char raw[32];
        size_t length = sizeof raw;
        EVP_PKEY_get_raw_public_key(key, raw, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<char *>(raw), int(length)).toBase64());
    }

    // Ed25519 signs the whole message in one pass with no separate digest, so the digest argument
    // to EVP_DigestSignInit is null; the signature is 64 bytes.
    QByteArray sign(const QByteArray &message) const
    {
        unsigned char signature[64];
        size_t length = sizeof signature;
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char *>(message.constData()),
                       size_t(message.size()));
        EVP_MD_CTX_free(context);
        return QByteArray(reinterpret_cast<char *>(signature), int(length));
    }

    // A feed document announcing `release` with this key's signature.
    QByteArray feed(const QByteArray &release) const
    {
        // The release JSON travels base64-encoded inside the feed and the signature covers exactly
        // those release bytes, so any change to the encoded release breaks verification.
        return "{\"release\": \"" + release.toBase64() + "\", \"signature\": \"" + sign(release).toBase64() + "\"}";
    }

    EVP_PKEY *key = nullptr;
};

// The release most tests serve: its version is above the default running version "2.0.0" used by
// check(), and its page is https.
const QByteArray goodRelease = R"({"version": "2.1.0", "page": "https://lumbrix.example/releases/2.1.0"})";

// isConfigured and a controller built from the same arguments must agree: only an https feed with
// a real key and no menu-bar helper counts as configured, while http, an upper-case scheme,
// placeholder names, empty fields and the build's own defaults do not.
TEST(UpdateConfiguration, Table)
{
    const QString key = QStringLiteral("MCowBQYDK2VwAyEAexample");
    struct Case {
        const char *name;
        QString feed;
        QString key;
        bool isMenuBarHelper;
        bool configured;
    };
    const Case cases[] = {
        {"https feed and key", QStringLiteral("https://lumbrix.example/feed.json"), key, false, true},
        {"http feed", QStringLiteral("http://lumbrix.example/feed.json"), key, false, false},
        {"upper-case scheme", QStringLiteral("HTTPS://lumbrix.example/feed.json"), key, false, false},
        {"placeholder feed", QStringLiteral("https://LUMBRIX_UPDATE_FEED"), key, false, false},
        {"placeholder key", QStringLiteral("https://lumbrix.example/feed.json"), QStringLiteral("LUMBRIX_UPDATE_KEY"), false, false},
        {"empty key", QStringLiteral("https://lumbrix.example/feed.json"), QString(), false, false},
        {"empty feed", QString(), key, false, false},
        {"the companion", QStringLiteral("https://lumbrix.example/feed.json"), key, true, false},
        {"build defaults", QStringLiteral(LUMBRIX_UPDATE_FEED), QStringLiteral(LUMBRIX_UPDATE_KEY), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(updates::isConfigured(c.feed, c.key, c.isMenuBarHelper), c.configured);
        EXPECT_EQ(UpdateController(c.feed, c.key, c.isMenuBarHelper, QStringLiteral("1.0")).isConfigured(), c.configured);
    }
}

TEST(UpdateConfiguration, UnconfiguredCheckDoesNothing)
{
    // A placeholder feed leaves the controller unconfigured, so checkForUpdates must never reach
    // the presenter; spinning for 50 ms gives any queued call the chance to arrive.
    UpdateController controller(QStringLiteral("https://LUMBRIX_UPDATE_FEED"), QStringLiteral("k"), false,
                                QStringLiteral("1.0"));
    int presented = 0;
    controller.setPresenter([&](const CheckResult &) { ++presented; });
    controller.checkForUpdates();
    testing_support::spin(50);
    EXPECT_EQ(presented, 0);
}

TEST(UpdateFeed, OnlyAReleaseSignedByTheConfiguredKeyIsRead)
{
    const SigningKey signer;
    const SigningKey stranger;
    // Swaps the encoded release for another while keeping the old signature, so the document stays
    // well formed but the signature no longer matches its release.
    QByteArray tampered = signer.feed(goodRelease);
    tampered.replace(QByteArray(goodRelease).toBase64(),
                     QByteArray(R"({"version": "2.1.0", "page": "https://evil.example/"})").toBase64());
    struct Case {
        const char *name;
        QByteArray document;
        QString key;
        bool accepted;
    };
    // Only the first case is accepted; the rest fail on the signature, the document's shape, the
    // key format, a page that is not https, or a missing version.
    const Case cases[] = {
        {"signed release", signer.feed(goodRelease), signer.publicKey(), true},
        {"another key's signature", stranger.feed(goodRelease), signer.publicKey(), false},
        {"release changed after signing", tampered, signer.publicKey(), false},
        {"no signature", "{\"release\": \"" + goodRelease.toBase64() + "\"}", signer.publicKey(), false},
        {"not JSON", "<rss/>", signer.publicKey(), false},
        {"key not base64 Ed25519", signer.feed(goodRelease), QStringLiteral("not a key"), false},
        {"http page", signer.feed(R"({"version": "2.1.0", "page": "http://lumbrix.example/"})"), signer.publicKey(), false},
        {"file page", signer.feed(R"({"version": "2.1.0", "page": "file:///etc/passwd"})"), signer.publicKey(), false},
        {"no version", signer.feed(R"({"page": "https://lumbrix.example/"})"), signer.publicKey(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const std::optional<updates::Release> release = updates::verifiedRelease(c.document, c.key, &error);
        EXPECT_EQ(release.has_value(), c.accepted);
        // An error message is filled in exactly when the release is rejected, and left empty on
        // success.
        EXPECT_EQ(error.isEmpty(), c.accepted);
        if (release) {
            EXPECT_EQ(*release, (updates::Release{QStringLiteral("2.1.0"),
                                                  QUrl(QStringLiteral("https://lumbrix.example/releases/2.1.0"))}));
        }
    }
}

TEST(UpdateFeed, VersionOrder)
{
    struct Case {
        const char *candidate;
        const char *running;
        bool newer;
    };
    // Components compare as numbers, so "1.10" is newer than "1.9"; "0.1" is not newer than
    // "0.1.0"; an empty or non-numeric candidate is never newer.
    const Case cases[] = {
        {"1.10", "1.9", true}, {"0.2.0", "0.1.0", true}, {"0.1.0", "0.1.0", false},
        {"0.1", "0.1.0", false}, {"0.0.9", "0.1.0", false}, {"", "0.1.0", false}, {"x", "0.1.0", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(updates::isNewer(QString::fromLatin1(c.candidate), QString::fromLatin1(c.running)), c.newer)
            << c.candidate << " vs " << c.running;
}

// A self-signed certificate for "localhost", made with OpenSSL for the test.
struct TestCertificate {
    TestCertificate()
    {
        EVP_PKEY *pkey = EVP_EC_gen("P-256");
        X509 *x509 = X509_new();
        // The value 2 selects X.509 version 3, which the subject-alternative-name extension needs.
        X509_set_version(x509, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
        X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
        X509_set_pubkey(x509, pkey);
        X509_NAME *name = X509_get_subject_name(x509);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("localhost"), -1, -1, 0);
        // Issuer equals subject, making the certificate self-signed.
        X509_set_issuer_name(x509, name);
        X509_EXTENSION *san = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "DNS:localhost");
        X509_add_ext(x509, san, -1);
        X509_EXTENSION_free(san);
        X509_sign(x509, pkey, EVP_sha256());
        certificate = QSslCertificate(pem([&](BIO *bio) { PEM_write_bio_X509(bio, x509); }));
        key = QSslKey(pem([&](BIO *bio) { PEM_write_bio_PrivateKey(bio, pkey, nullptr, nullptr, 0, nullptr, nullptr); }),
                      QSsl::Ec);
        X509_free(x509);
        EVP_PKEY_free(pkey);
    }

    template <typename Write>
    static QByteArray pem(Write write)
    {
        // Writes PEM into a memory BIO and copies the bytes out before freeing it, since data
        // points into the BIO's own buffer.
        BIO *bio = BIO_new(BIO_s_mem());
        write(bio);
        char *data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        QByteArray bytes(data, int(length));
        BIO_free(bio);
        return bytes;
    }

    QSslCertificate certificate;
    QSslKey key;
};

// Answers every request on one connection with `response`.
void serve(QTcpServer &server, QByteArray response)
{
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&server, response] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            // Each socket replies once a chunk it reads holds the blank line that ends the request
            // headers, then closes the connection.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, response] {
                if (socket->readAll().contains("\r\n\r\n")) {
                    socket->write(response);
                    socket->disconnectFromHost();
                }
            });
        }
    });
}

QByteArray httpResponse(const QByteArray &status, const QByteArray &headers, const QByteArray &body)
{
    // Content-Length and Connection: close tell the client where the body ends; each header passed
    // in must end with CRLF, and the blank line before the body is added here.
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test certificate is added to the process-wide default configuration, with the
        // previous one kept for TearDown; the server presents the same certificate and key and
        // asks clients for none. Both servers listen on free localhost ports.
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS backend";
        QSslConfiguration client = QSslConfiguration::defaultConfiguration();
        m_previous = client;
        client.addCaCertificate(m_certificate.certificate);
        QSslConfiguration::setDefaultConfiguration(client);

        QSslConfiguration serverSide = QSslConfiguration::defaultConfiguration();
        serverSide.setLocalCertificate(m_certificate.certificate);
        serverSide.setPrivateKey(m_certificate.key);
        serverSide.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_https.setSslConfiguration(serverSide);
        ASSERT_TRUE(m_https.listen(QHostAddress::LocalHost));
        ASSERT_TRUE(m_http.listen(QHostAddress::LocalHost));
    }

    // The default configuration is process-global, so restoring it keeps the test certificate's
    // trust from leaking into later tests.
    void TearDown() override { QSslConfiguration::setDefaultConfiguration(m_previous); }

    QString httpsAddress() const { return QStringLiteral("https://localhost:%1/feed.json").arg(m_https.serverPort()); }

    // Builds a new controller per call and waits up to 20 s for the presenter; the result stays
    // empty if nothing arrives, which callers assert against.
    std::optional<CheckResult> check(const QString &running = QStringLiteral("2.0.0"))
    {
        UpdateController controller(httpsAddress(), m_signer.publicKey(), false, running);
        std::optional<CheckResult> result;
        controller.setPresenter([&](const CheckResult &r) { result = r; });
        controller.checkForUpdates();
        testing_support::waitFor([&] { return result.has_value(); }, 20000);
        return result;
    }

    TestCertificate m_certificate;
    SigningKey m_signer;
    QSslServer m_https;
    QTcpServer m_http;
    QSslConfiguration m_previous;
};

TEST_F(UpdateCheck, NewerSignedReleaseIsOfferedWithItsPage)
{
    // serve answers every connection, so the second check below receives the same feed.
    serve(m_https, httpResponse("200 OK", "Content-Type: application/json\r\n", m_signer.feed(goodRelease)));
    const std::optional<CheckResult> newer = check(QStringLiteral("2.0.0"));
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->kind, CheckResult::Kind::newer) << newer->error.toStdString();
    EXPECT_EQ(newer->release.page, QUrl(QStringLiteral("https://lumbrix.example/releases/2.1.0")));

    // Running "2.1.0", the same version the feed offers, must report upToDate rather than newer.
    const std::optional<CheckResult> same = check(QStringLiteral("2.1.0"));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->kind, CheckResult::Kind::upToDate);
}

TEST_F(UpdateCheck, RedirectDownToPlainHttpFails)
{
    // The https server redirects to the plain server on its own port; a connection to that server
    // counts as a request, so the check must fail without ever connecting.
    const QByteArray location = "Location: http://localhost:" + QByteArray::number(m_http.serverPort()) + "/feed.json\r\n";
    serve(m_https, httpResponse("302 Found", location, {}));
    bool plainRequested = false;
    QObject::connect(&m_http, &QTcpServer::pendingConnectionAvailable, [&] { plainRequested = true; });
    serve(m_http, httpResponse("200 OK", {}, m_signer.feed(goodRelease)));
    const std::optional<CheckResult> result = check();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, CheckResult::Kind::failed);
    EXPECT_FALSE(plainRequested) << result->error.toStdString();
}

TEST_F(UpdateCheck, FeedSignedByAnotherKeyFails)
{
    const SigningKey stranger;
    serve(m_https, httpResponse("200 OK", {}, stranger.feed(goodRelease)));
    const std::optional<CheckResult> result = check();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, CheckResult::Kind::failed);
    // The failure must be reported as a signature problem, not a transport one.
    EXPECT_TRUE(result->error.contains(QStringLiteral("signature")));
}

TEST_F(UpdateCheck, UntrustedCertificateFails)
{
    // Restoring the saved default drops the test certificate from the trusted set, so the
    // handshake must fail.
    QSslConfiguration::setDefaultConfiguration(m_previous);
    serve(m_https, httpResponse("200 OK", {}, m_signer.feed(goodRelease)));
    const std::optional<CheckResult> result = check();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, CheckResult::Kind::failed);
}

} // namespace
