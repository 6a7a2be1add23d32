// SHA-256 digests and AES-256-GCM sealing over OpenSSL 3, the sealed box in its
// combined form: 12-byte nonce, ciphertext, 16-byte tag, no additional data.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstddef>

typedef struct evp_cipher_st EVP_CIPHER;
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace crypto {

using Sha256Digest = std::array<unsigned char, 32>;

Sha256Digest sha256(QByteArrayView bytes);
// 64 lower-case hexadecimal digits.
QString sha256Hex(QByteArrayView bytes);

// Whether `signature` is the Ed25519 signature of `message` under the raw
// 32-byte public key.
bool ed25519Verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

// Overwrites memory in a way the compiler cannot drop.
void cleanse(void *bytes, std::size_t length);

// One AES-256-GCM key ready to seal and open boxes. Keeps its own copy of the key and
// wipes it when destroyed. One instance per thread: it holds a cipher context.
class AesGcm {
public:
    static constexpr qsizetype nonceSize = 12;
    static constexpr qsizetype tagSize = 16;
    static constexpr qsizetype overhead = nonceSize + tagSize;

    explicit AesGcm(const Sha256Digest &key);
    ~AesGcm();
    AesGcm(const AesGcm &) = delete;
    AesGcm &operator=(const AesGcm &) = delete;

    // `box` holds nonceSize bytes of room, then the plaintext, then tagSize bytes of
    // room. Draws a fresh random nonce and seals the plaintext in place.
    // Returns false, with OpenSSL's reason in errorText(), when sealing fails.
    bool sealInPlace(char *box, qsizetype plaintextLength);

    // Opens a combined box in place: on success the plaintext starts at
    // box + nonceSize and is boxLength - overhead bytes long. False when the box is
    // too short, was sealed under another key, or was altered.
    bool openInPlace(char *box, qsizetype boxLength);

    QString errorText() const { return m_errorText; }

private:
    Sha256Digest m_key {};
    EVP_CIPHER *m_cipher = nullptr;
    EVP_CIPHER_CTX *m_context = nullptr;
    QString m_errorText;
};

} // namespace crypto
