#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "core/base/error.h"
#include "core/os/files.h"

struct evp_pkey_st;

namespace zelvan {

// Ed25519 signatures of whole files, detached: the 64 raw bytes of the signature in
// "<file>.sig". Keys are PEM files that the openssl program reads as they are: the
// private key PKCS #8 ("PRIVATE KEY"), the public one SubjectPublicKeyInfo ("PUBLIC KEY").

class SignatureError : public ZelvanError {
  public:
    using ZelvanError::ZelvanError;
};

inline const QString kSignatureSuffix = QStringLiteral(".sig");
inline constexpr qsizetype kSignatureSize = 64;
inline const QString kPrivateKeyName = QStringLiteral("zelvan-sign.key");
inline const QString kPublicKeyName = QStringLiteral("zelvan-sign.pub");

// How a key is told by people: the SHA-256 of its 32 raw bytes, the first 16 bytes in
// upper-case hex, in groups of four digits ("3F2A 9C01 ...").
QString keyFingerprint(const QByteArray& rawPublicKey);

class PublicKey {
  public:
    // Reads the key; SignatureError naming the file when it cannot be read or is not an
    // Ed25519 public key.
    static PublicKey load(const QString& path);
    // The key of its 32 raw bytes, as a registry keeps it; SignatureError when they are
    // not 32 bytes.
    static PublicKey fromRaw(const QByteArray& raw);

    const QString& fingerprint() const { return fingerprint_; }
    const QByteArray& raw() const { return raw_; }
    bool verifies(const uchar* data, qsizetype size, const QByteArray& signature) const;

  private:
    friend class PrivateKey;
    QByteArray raw_;
    QString fingerprint_;
};

class PrivateKey {
  public:
    // Reads the key; SignatureError naming the file when it cannot be read or is not an
    // unencrypted Ed25519 private key. The key's text is never shown.
    static PrivateKey load(const QString& path);

    QByteArray sign(const uchar* data, qsizetype size) const;
    const QString& fingerprint() const { return fingerprint_; }
    // The public half, which checks what this key signed.
    PublicKey publicKey() const;

  private:
    std::shared_ptr<evp_pkey_st> key_;
    QByteArray rawPublic_;
    QString fingerprint_;
};

struct GeneratedKeys {
    QString privatePath;
    QString publicPath;
    QString fingerprint;
};

// A new key pair in the folder (made when missing): zelvan-sign.key, readable by its
// owner alone, and zelvan-sign.pub. A folder that already holds either is refused, so
// that no key in use is ever replaced.
GeneratedKeys generateSigningKeys(const QString& folder);

// Writes "<file>.sig", the signature of the file's bytes (whole or not at all).
void signFile(const QString& file, const PrivateKey& key, const AtomicWrite& how = {});

// The refusal of a file (named as `shownName`) for its signature: what is wrong and the
// fingerprint of the key expected.
SignatureError signatureRefusal(const QString& shownName, const QString& why, const PublicKey& key);
// What is wrong with a signature file that cannot be one: its size.
QString damagedSignatureReason(const QString& signatureName);

// Checks the signature at `signaturePath` over the bytes of `file`. Throws
// SignatureError naming the file (as `shownName`), what is wrong (no signature, a
// damaged one, or one that does not match: the file changed, or another key signed it)
// and the fingerprint of the key expected.
void verifyFileSignature(const QString& file, const QString& signaturePath, const PublicKey& key,
                         const QString& shownName);

}  // namespace zelvan
