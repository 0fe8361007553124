#pragma once

#include <QByteArrayView>
#include <array>

struct evp_md_st;  // libcrypto's EVP_MD

namespace zelvan {

// The SHA-256 of many small inputs one after another (a copy's digest of every row),
// through libcrypto: more than twice as fast as Qt's own for rows of a hundred bytes.
class Sha256 {
  public:
    using Digest = std::array<unsigned char, 32>;
    // Throws ZelvanError, naming the library, when libcrypto cannot be loaded.
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    Digest operator()(QByteArrayView data) const;

  private:
    // The algorithm fetched once: libcrypto looks it up under a lock at every call otherwise.
    ::evp_md_st* md_ = nullptr;
};

}  // namespace zelvan
