#include "core/trust/digest.h"

#include "core/base/error.h"
#include "core/trust/crypto_library.h"

namespace zelvan {

Sha256::Sha256() {
    cryptoLibrary();
}

Sha256::Digest Sha256::operator()(QByteArrayView data) const {
    const CryptoLibrary& crypto = cryptoLibrary();
    Digest digest{};
    unsigned int size = 0;
    if (crypto.EVP_Digest(data.data(), size_t(data.size()), digest.data(), &size,
                          crypto.EVP_sha256(), nullptr) != 1 ||
        size != digest.size())
        throw ZelvanError(QStringLiteral("Не вдалося обчислити дайджест SHA-256."));
    return digest;
}

}  // namespace zelvan
