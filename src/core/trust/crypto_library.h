#pragma once

// libcrypto: the signatures, keys and digests, loaded at its first use (see
// core/os/loaded_library.h).

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "core/os/loaded_library.h"

namespace zelvan {

// One name a line: the list is read, not formatted.
// clang-format off
#define ZELVAN_CRYPTO_FUNCTIONS(X) \
    X(EVP_PKEY_CTX_new_id)         \
    X(EVP_PKEY_CTX_free)           \
    X(EVP_PKEY_keygen_init)        \
    X(EVP_PKEY_keygen)             \
    X(EVP_PKEY_free)               \
    X(EVP_PKEY_get_id)             \
    X(EVP_PKEY_get_raw_public_key) \
    X(EVP_MD_CTX_new)              \
    X(EVP_MD_CTX_free)             \
    X(EVP_DigestSignInit)          \
    X(EVP_DigestSign)              \
    X(EVP_DigestVerifyInit)        \
    X(EVP_DigestVerify)            \
    X(BIO_new_mem_buf)             \
    X(BIO_new)                     \
    X(BIO_s_mem)                   \
    X(BIO_ctrl)                    \
    X(BIO_free)                    \
    X(PEM_read_bio_PUBKEY)         \
    X(PEM_read_bio_PrivateKey)     \
    X(PEM_write_bio_PUBKEY)        \
    X(PEM_write_bio_PrivateKey)    \
    X(EVP_PKEY_new_raw_public_key) \
    X(ERR_get_error)               \
    X(ERR_error_string_n)          \
    X(ERR_clear_error)             \
    X(EVP_Digest)                  \
    X(EVP_MD_fetch)                \
    X(EVP_MD_free)
// clang-format on

struct CryptoLibrary {
    ZELVAN_CRYPTO_FUNCTIONS(ZELVAN_LIBRARY_FUNCTION)
};

// The library, loaded on the first call (once for the whole program, from any thread).
// Throws ZelvanError, saying that the library is missing, when it cannot be loaded.
const CryptoLibrary& cryptoLibrary();

}  // namespace zelvan
