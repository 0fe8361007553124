#include "core/trust/digest.h"

#include "core/base/error.h"
#include "core/trust/crypto_library.h"

namespace zelvan {

Sha256::Sha256() {
    md_ = cryptoLibrary().EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!md_)
        throw ZelvanError(QStringLiteral("Алгоритм SHA-256 бібліотеки libcrypto недоступний."));
}

Sha256::~Sha256() {
    cryptoLibrary().EVP_MD_free(md_);
}

Sha256::Digest Sha256::operator()(QByteArrayView data) const {
    const CryptoLibrary& crypto = cryptoLibrary();
    Digest digest{};
    unsigned int size = 0;
    if (crypto.EVP_Digest(data.data(), size_t(data.size()), digest.data(), &size, md_, nullptr) !=
            1 ||
        size != digest.size())
        throw ZelvanError(QStringLiteral("Не вдалося обчислити дайджест SHA-256."));
    return digest;
}

}  // namespace zelvan
