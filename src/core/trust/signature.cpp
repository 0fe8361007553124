#include "core/trust/signature.h"

#include <sys/stat.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/trust/crypto_library.h"

namespace zelvan {

namespace {

QString shownPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The engine's reason for the last failure, for the messages.
QString cryptoReason(const CryptoLibrary& lib) {
    const unsigned long code = lib.ERR_get_error();
    lib.ERR_clear_error();
    if (code == 0) return QStringLiteral("невідома причина");
    char text[256] = {};
    lib.ERR_error_string_n(code, text, sizeof text);
    return QString::fromUtf8(text);
}

struct BioFree {
    void operator()(BIO* bio) const { cryptoLibrary().BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { cryptoLibrary().EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { cryptoLibrary().EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// A key file's text: a key is a few hundred bytes, so anything far larger is not one.
QByteArray readKeyFile(const QString& path, const QString& what) {
    // The user names the key file: a link to it is followed, but a FIFO or a device
    // never holds the program, and nothing far larger than a key is read.
    constexpr qint64 kLimit = qint64(64) * 1024;
    int fd = -1;
    try {
        fd = openRegularFile(path, -1, Links::Followed);
    } catch (const ZelvanError& error) {
        throw SignatureError(QStringLiteral("Файл %1 не прочитано. %2").arg(what, error.message()));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        throw SignatureError(QStringLiteral("Файл %1 \"%2\" не вдалося прочитати: %3")
                                 .arg(what, shownPath(path), file.errorString()));
    const QByteArray text = file.read(kLimit);
    if (!file.atEnd() || file.size() > kLimit)
        throw SignatureError(
            QStringLiteral("Файл \"%1\" не є файлом %2 Ed25519.").arg(shownPath(path), what));
    return text;
}

QByteArray rawPublicKey(const CryptoLibrary& lib, EVP_PKEY* key) {
    QByteArray raw(32, '\0');
    size_t length = size_t(raw.size());
    if (lib.EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()),
                                        &length) != 1 ||
        length != 32)
        return {};
    return raw;
}

// The bytes of a file without copying them: mapped, or empty for an empty file.
class FileBytes {
  public:
    explicit FileBytes(const QString& path) {
        int fd = -1;
        try {
            fd = openRegularFile(path, -1);
        } catch (const ZelvanError& error) {
            throw SignatureError(error.message());
        }
        if (!file_.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            throw SignatureError(QStringLiteral("Файл \"%1\" не вдалося прочитати: %2")
                                     .arg(shownPath(path), file_.errorString()));
        size_ = file_.size();
        if (size_ > 0) {
            data_ = file_.map(0, size_);
            if (!data_)
                throw SignatureError(QStringLiteral("Файл \"%1\" не вдалося прочитати: %2")
                                         .arg(shownPath(path), file_.errorString()));
        }
    }
    const uchar* data() const { return data_ ? data_ : reinterpret_cast<const uchar*>(""); }
    qsizetype size() const { return qsizetype(size_); }

  private:
    QFile file_;
    uchar* data_ = nullptr;
    qint64 size_ = 0;
};

}  // namespace

QString keyFingerprint(const QByteArray& rawPublicKey) {
    const QByteArray digest =
        QCryptographicHash::hash(rawPublicKey, QCryptographicHash::Sha256).left(16);
    const QString hex = QString::fromLatin1(digest.toHex()).toUpper();
    QStringList groups;
    for (qsizetype i = 0; i < hex.size(); i += 4) groups << hex.mid(i, 4);
    return groups.join(u' ');
}

PublicKey PublicKey::load(const QString& path) {
    const QString what = QStringLiteral("відкритого ключа");
    const QByteArray text = readKeyFile(path, what);
    const CryptoLibrary& lib = cryptoLibrary();
    Bio bio(lib.BIO_new_mem_buf(text.constData(), int(text.size())));
    Key key(bio ? lib.PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    lib.ERR_clear_error();
    PublicKey result;
    if (key && lib.EVP_PKEY_get_id(key.get()) == EVP_PKEY_ED25519)
        result.raw_ = rawPublicKey(lib, key.get());
    if (result.raw_.isEmpty())
        throw SignatureError(
            QStringLiteral("Файл \"%1\" не є відкритим ключем Ed25519.").arg(shownPath(path)));
    result.fingerprint_ = keyFingerprint(result.raw_);
    return result;
}

PublicKey PublicKey::fromRaw(const QByteArray& raw) {
    if (raw.size() != 32)
        throw SignatureError(
            QStringLiteral("Відкритий ключ Ed25519 має 32 байти, а не %1.").arg(raw.size()));
    PublicKey result;
    result.raw_ = raw;
    result.fingerprint_ = keyFingerprint(raw);
    return result;
}

bool PublicKey::verifies(const uchar* data, qsizetype size, const QByteArray& signature) const {
    if (signature.size() != kSignatureSize) return false;
    const CryptoLibrary& lib = cryptoLibrary();
    Key key(lib.EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw_.constData()),
        size_t(raw_.size())));
    DigestContext context(lib.EVP_MD_CTX_new());
    const bool valid =
        key && context &&
        lib.EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        lib.EVP_DigestVerify(context.get(),
                             reinterpret_cast<const unsigned char*>(signature.constData()),
                             size_t(signature.size()), data, size_t(size)) == 1;
    lib.ERR_clear_error();
    return valid;
}

PrivateKey PrivateKey::load(const QString& path) {
    const QString what = QStringLiteral("закритого ключа");
    QByteArray text = readKeyFile(path, what);
    const CryptoLibrary& lib = cryptoLibrary();
    Bio bio(lib.BIO_new_mem_buf(text.constData(), int(text.size())));
    // No password callback: an encrypted key fails here instead of asking on a terminal.
    Key key(bio ? lib.PEM_read_bio_PrivateKey(
                      bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr)
                : nullptr);
    text.fill('\0');
    lib.ERR_clear_error();
    if (!key || lib.EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        throw SignatureError(
            QStringLiteral("Файл \"%1\" не є незашифрованим закритим ключем Ed25519.")
                .arg(shownPath(path)));
    PrivateKey result;
    result.rawPublic_ = rawPublicKey(lib, key.get());
    result.fingerprint_ = keyFingerprint(result.rawPublic_);
    result.key_ = std::shared_ptr<evp_pkey_st>(key.release(), KeyFree());
    return result;
}

PublicKey PrivateKey::publicKey() const {
    PublicKey key;
    key.raw_ = rawPublic_;
    key.fingerprint_ = fingerprint_;
    return key;
}

QByteArray PrivateKey::sign(const uchar* data, qsizetype size) const {
    const CryptoLibrary& lib = cryptoLibrary();
    DigestContext context(lib.EVP_MD_CTX_new());
    QByteArray signature(kSignatureSize, '\0');
    size_t length = size_t(signature.size());
    if (!context ||
        lib.EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        lib.EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()),
                           &length, data, size_t(size)) != 1 ||
        length != size_t(kSignatureSize))
        throw SignatureError(
            QStringLiteral("Не вдалося підписати дані: %1").arg(cryptoReason(lib)));
    return signature;
}

GeneratedKeys generateSigningKeys(const QString& folder) {
    const QDir dir(folder);
    GeneratedKeys keys{dir.filePath(kPrivateKeyName), dir.filePath(kPublicKeyName), {}};
    for (const QString& path : {keys.privatePath, keys.publicPath})
        if (QFileInfo::exists(path))
            throw SignatureError(QStringLiteral("Файл \"%1\" уже є; ключі не створено, щоб не "
                                                "замінити ключ, яким уже підписують.")
                                     .arg(shownPath(path)));
    if (!QDir().mkpath(folder))
        throw SignatureError(
            QStringLiteral("Не вдалося створити папку \"%1\".").arg(shownPath(folder)));

    const CryptoLibrary& lib = cryptoLibrary();
    EVP_PKEY_CTX* context = lib.EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* made = nullptr;
    const bool generated = context && lib.EVP_PKEY_keygen_init(context) == 1 &&
                           lib.EVP_PKEY_keygen(context, &made) == 1;
    if (context) lib.EVP_PKEY_CTX_free(context);
    Key key(made);
    if (!generated || !key)
        throw SignatureError(
            QStringLiteral("Не вдалося створити ключі: %1").arg(cryptoReason(lib)));

    const auto pem = [&](const std::function<int(BIO*)>& write) {
        Bio bio(lib.BIO_new(lib.BIO_s_mem()));
        if (!bio || write(bio.get()) != 1)
            throw SignatureError(
                QStringLiteral("Не вдалося записати ключі: %1").arg(cryptoReason(lib)));
        char* data = nullptr;
        const long length = lib.BIO_ctrl(bio.get(), BIO_CTRL_INFO, 0, &data);
        return QByteArray(data, qsizetype(length));
    };
    QByteArray privateText = pem([&](BIO* bio) {
        return lib.PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    const QByteArray publicText =
        pem([&](BIO* bio) { return lib.PEM_write_bio_PUBKEY(bio, key.get()); });
    // The private key is written readable by its owner alone, and never over a file.
    writeFileAtomically(keys.privatePath, privateText,
                        {.permissions = kPrivateFile, .keepExisting = true});
    privateText.fill('\0');
    try {
        writeFileAtomically(keys.publicPath, publicText,
                            {.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther,
                             .keepExisting = true});
    } catch (...) {
        QFile::remove(keys.privatePath);
        throw;
    }
    keys.fingerprint = keyFingerprint(rawPublicKey(lib, key.get()));
    return keys;
}

void signFile(const QString& file, const PrivateKey& key, const AtomicWrite& how) {
    const FileBytes bytes(file);
    writeFileAtomically(file + kSignatureSuffix, key.sign(bytes.data(), bytes.size()), how);
}

SignatureError signatureRefusal(const QString& shownName, const QString& why,
                                const PublicKey& key) {
    return SignatureError(
        QStringLiteral("Файл \"%1\" не прийнято: %2. Очікується підпис ключем з відбитком %3.")
            .arg(shownName, why, key.fingerprint()));
}

QString damagedSignatureReason(const QString& signatureName) {
    return QStringLiteral("підпис \"%1\" пошкоджений: у ньому має бути рівно %2 байти")
        .arg(signatureName)
        .arg(kSignatureSize);
}

void verifyFileSignature(const QString& file, const QString& signaturePath, const PublicKey& key,
                         const QString& shownName) {
    const auto refuse = [&](const QString& why) { return signatureRefusal(shownName, why, key); };
    const QString signatureName = QFileInfo(signaturePath).fileName();
    struct stat status {};
    if (::lstat(QFile::encodeName(signaturePath).constData(), &status) != 0)
        throw refuse(QStringLiteral("немає підпису \"%1\"").arg(signatureName));
    // A signature is 64 bytes of a regular file: a link, a FIFO or a device is no
    // signature, and is never waited on.
    QByteArray signature;
    try {
        signature = readRegularFile(signaturePath, kSignatureSize + 1);
    } catch (const ZelvanError& error) {
        if (S_ISREG(status.st_mode) && status.st_size > kSignatureSize)
            throw refuse(damagedSignatureReason(signatureName));
        throw refuse(
            QStringLiteral("підпис \"%1\" не прочитано (%2)").arg(signatureName, error.message()));
    }
    if (signature.size() != kSignatureSize) throw refuse(damagedSignatureReason(signatureName));
    const FileBytes bytes(file);
    if (!key.verifies(bytes.data(), bytes.size(), signature))
        throw refuse(
            QStringLiteral(
                "підпис \"%1\" не відповідає файлу: файл змінено або підписано іншим ключем")
                .arg(signatureName));
}

}  // namespace zelvan
