/*
 * Wraps OpenSSL for SHA-256, Ed25519 checks and AES-256-GCM boxes laid out as nonce, ciphertext,
 * tag. An AesGcm fetches its cipher and one context when built and reuses them for each seal and
 * open. A failed seal keeps OpenSSL's reason in errorText, while opening and verifying clear the
 * error queue so no old reason is left for later.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

namespace crypto {

namespace {

// Takes the earliest queued error and clears the rest, so the next failure is read from an empty
// queue.
QString lastOpenSslError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("unknown OpenSSL failure");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace

Sha256Digest sha256(QByteArrayView bytes)
{
    Sha256Digest digest {};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), size_t(bytes.size()), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

bool ed25519Verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature)
{
    // Ed25519 public keys are 32 bytes and signatures 64; other sizes give false before OpenSSL is
    // called.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    EVP_PKEY *key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char *>(publicKey.data()), 32);
    if (!key) {
        ERR_clear_error();
        return false;
    }
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // Ed25519 is checked in one call rather than in parts. A null context or a failed init stops
    // the chain, so the verify step never runs on it.
    const bool valid = context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                       EVP_DigestVerify(context, reinterpret_cast<const unsigned char *>(signature.data()), 64,
                                        reinterpret_cast<const unsigned char *>(message.data()),
                                        size_t(message.size())) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    // A rejected signature is an ordinary answer, so nothing of it stays queued.
    ERR_clear_error();
    return valid;
}

QString sha256Hex(QByteArrayView bytes)
{
    const Sha256Digest digest = sha256(bytes);
    // toHex writes lower-case digits: 32 bytes become 64 characters.
    return QString::fromLatin1(
        QByteArray::fromRawData(reinterpret_cast<const char *>(digest.data()), qsizetype(digest.size())).toHex());
}

void cleanse(void *bytes, std::size_t length)
{
    OPENSSL_cleanse(bytes, length);
}

AesGcm::AesGcm(const Sha256Digest &key)
    : m_key(key), m_cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr)), m_context(EVP_CIPHER_CTX_new())
{
}

AesGcm::~AesGcm()
{
    OPENSSL_cleanse(m_key.data(), m_key.size());
    EVP_CIPHER_CTX_free(m_context);
    EVP_CIPHER_free(m_cipher);
}

bool AesGcm::sealInPlace(char *box, qsizetype plaintextLength)
{
    auto *nonce = reinterpret_cast<unsigned char *>(box);
    auto *text = nonce + nonceSize;
    int written = 0;
    int finalWritten = 0;
    // OpenSSL takes int lengths, hence the INT_MAX bound. GCM keeps the length, so the tag goes
    // right after the ciphertext: 100 plaintext bytes make a 128-byte box, with the nonce at 0–11,
    // the ciphertext at 12–111 and the tag at 112–127.
    const bool sealed = m_cipher && m_context && plaintextLength >= 0 && plaintextLength <= INT_MAX
        && RAND_bytes(nonce, int(nonceSize)) == 1
        && EVP_EncryptInit_ex2(m_context, m_cipher, m_key.data(), nonce, nullptr) == 1
        && EVP_EncryptUpdate(m_context, text, &written, text, int(plaintextLength)) == 1
        && EVP_EncryptFinal_ex(m_context, text + written, &finalWritten) == 1
        && EVP_CIPHER_CTX_ctrl(m_context, EVP_CTRL_AEAD_GET_TAG, int(tagSize), text + plaintextLength) == 1;
    if (!sealed)
        m_errorText = lastOpenSslError();
    return sealed;
}

bool AesGcm::openInPlace(char *box, qsizetype boxLength)
{
    // Anything shorter than 28 bytes cannot hold a nonce and a tag.
    if (boxLength < overhead || boxLength - overhead > INT_MAX || !m_cipher || !m_context)
        return false;
    auto *nonce = reinterpret_cast<unsigned char *>(box);
    auto *text = nonce + nonceSize;
    const int textLength = int(boxLength - overhead);
    int written = 0;
    int finalWritten = 0;
    // The tag must be set before Final, which checks it. Update has already written plaintext over
    // the ciphertext, so the box changes even when opening fails.
    const bool opened = EVP_DecryptInit_ex2(m_context, m_cipher, m_key.data(), nonce, nullptr) == 1
        && EVP_DecryptUpdate(m_context, text, &written, text, textLength) == 1
        && EVP_CIPHER_CTX_ctrl(m_context, EVP_CTRL_AEAD_SET_TAG, int(tagSize), text + textLength) == 1
        && EVP_DecryptFinal_ex(m_context, text + written, &finalWritten) == 1;
    // A box that does not open is an expected outcome, not an error to keep around.
    ERR_clear_error();
    return opened;
}

} // namespace crypto
