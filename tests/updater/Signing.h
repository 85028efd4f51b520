#pragma once
// The maker's side of signed updates, for tests: a fresh Ed25519 key pair
// and signatures of archive bytes, both in base64 as the pages carry them.

#include <QByteArray>

#include <sodium.h>

#include <string>

namespace tavro::test {

struct MakerKey {
    MakerKey()
    {
        if (sodium_init() < 0) return;
        unsigned char pk[crypto_sign_PUBLICKEYBYTES];
        crypto_sign_keypair(pk, secret);
        publicKey = QByteArray(reinterpret_cast<char*>(pk), sizeof pk).toBase64().toStdString();
    }

    std::string sign(const QByteArray& bytes) const
    {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.constData()),
                             static_cast<unsigned long long>(bytes.size()), secret);
        return QByteArray(reinterpret_cast<char*>(signature), sizeof signature).toBase64().toStdString();
    }

    std::string publicKey;   // empty when libsodium could not start
    unsigned char secret[crypto_sign_SECRETKEYBYTES] = {};
};

// The text with one character changed, so that it no longer verifies.
inline std::string altered(std::string text, std::size_t at)
{
    text[at] = text[at] == 'A' ? 'B' : 'A';
    return text;
}

}  // namespace tavro::test
