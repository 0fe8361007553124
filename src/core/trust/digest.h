#pragma once

#include <QByteArrayView>
#include <array>

namespace zelvan {

// The SHA-256 of many small inputs one after another (a copy's digest of every row),
// through libcrypto: more than twice as fast as Qt's own for rows of a hundred bytes.
class Sha256 {
  public:
    using Digest = std::array<unsigned char, 32>;
    // Throws ZelvanError, naming the library, when libcrypto cannot be loaded.
    Sha256();
    Digest operator()(QByteArrayView data) const;
};

}  // namespace zelvan
