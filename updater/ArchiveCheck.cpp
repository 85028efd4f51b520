/*
 * Checks a downloaded update archive against an optional SHA-256 hex digest and an optional
 * detached libsodium signature, and turns each result into a Spanish message. CheckArchive decodes
 * the public key before it touches the file, and once a key is given it requires a signature. It
 * then maps the file, compares the digest, and last verifies the signature over the same mapped
 * bytes. An empty digest skips the digest check, and an empty key skips the signature check.
 * libsodium is started once through sodiumReady, which both hashing and verification call first.
 */
#include "updater/ArchiveCheck.h"

#include <QByteArray>
#include <QFile>

#include <sodium.h>

#include <array>
#include <cctype>

namespace tavro::updater {

namespace {

bool sodiumReady()
{
    // Runs on the first call only; sodium_init returns 0 or 1 on success and -1 on failure, and a
    // failure is remembered.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Lowercase, high nibble first: the byte 0xA3 becomes "a3".
std::string toHex(const unsigned char* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

bool sameHexDigest(std::string_view page, const std::string& actual)
{
    if (page.size() != actual.size()) return false;
    for (std::size_t i = 0; i < page.size(); ++i) {
        // Only the published digest is lowercased, since toHex already gives lowercase, so "AB"
        // matches "ab".
        if (std::tolower(static_cast<unsigned char>(page[i])) != actual[i]) return false;
    }
    return true;
}

// Strict base64 of exactly `size` bytes.
bool decodeBase64(std::string_view text, std::size_t size, QByteArray& out)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(text.data(), static_cast<qsizetype>(text.size())),
        QByteArray::AbortOnBase64DecodingErrors);
    // Any character outside the base64 alphabet aborts decoding. A wrong decoded length is refused
    // too, such as 31 bytes for a 32-byte key.
    if (!decoded || static_cast<std::size_t>(decoded.decoded.size()) != size) return false;
    out = decoded.decoded;
    return true;
}

}  // namespace

std::string Sha256Hex(std::string_view bytes)
{
    std::array<unsigned char, crypto_hash_sha256_BYTES> hash{};
    // Returns an empty string if libsodium cannot start, and that never equals a non-empty
    // published digest.
    if (!sodiumReady()) return {};
    crypto_hash_sha256(hash.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return toHex(hash.data(), hash.size());
}

ArchiveCheckResult CheckArchive(const std::string& path, std::string_view digestHex,
                                std::string_view signatureBase64, std::string_view publicKeyBase64)
{
    QByteArray key;
    if (!publicKeyBase64.empty()) {
        if (!decodeBase64(publicKeyBase64, crypto_sign_PUBLICKEYBYTES, key))
            return ArchiveCheckResult::KeyInvalid;
        // A key makes a signature required.
        if (signatureBase64.empty()) return ArchiveCheckResult::SignatureMissing;
    }
    if (!sodiumReady()) return ArchiveCheckResult::Unreadable;

    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return ArchiveCheckResult::Unreadable;
    const qint64 size = file.size();
    // Mapped rather than read: a signature covers the whole archive at once.
    const uchar* bytes = size > 0 ? file.map(0, size) : reinterpret_cast<const uchar*>("");
    if (!bytes) return ArchiveCheckResult::Unreadable;
    const std::string_view data(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));

    if (!digestHex.empty() && !sameHexDigest(digestHex, Sha256Hex(data)))
        return ArchiveCheckResult::DigestMismatch;
    if (!key.isEmpty()) {
        QByteArray signature;
        if (!decodeBase64(signatureBase64, crypto_sign_BYTES, signature))
            return ArchiveCheckResult::SignatureInvalid;
        // Returns 0 only when the signature matches these exact bytes under the key.
        if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                        bytes, static_cast<unsigned long long>(size),
                                        reinterpret_cast<const unsigned char*>(key.constData())) != 0)
            return ArchiveCheckResult::SignatureInvalid;
    }
    return ArchiveCheckResult::Accepted;
}

std::string ArchiveCheckMessage(ArchiveCheckResult result)
{
    switch (result) {
    case ArchiveCheckResult::Accepted: return {};
    case ArchiveCheckResult::Unreadable: return "No se pudo leer el archivo descargado.";
    case ArchiveCheckResult::DigestMismatch:
        return "El archivo descargado no coincide con el resumen SHA-256 publicado.";
    case ArchiveCheckResult::SignatureMissing: return "El archivo descargado no trae una firma.";
    case ArchiveCheckResult::SignatureInvalid: return "La firma del archivo descargado no es válida.";
    case ArchiveCheckResult::KeyInvalid: return "La clave pública de las actualizaciones no es válida.";
    }
    // Reached only for a value outside the listed results.
    return {};
}

}  // namespace tavro::updater
