#pragma once
// Checks a downloaded archive before anything may unpack it: against the
// SHA-256 digest its version page gives, and against the maker's Ed25519
// signature whenever a public key is configured.

#include <string>
#include <string_view>

namespace tavro::updater {

enum class ArchiveCheckResult {
    Accepted,
    Unreadable,          // the file could not be read
    DigestMismatch,      // the page's digest is not the file's (or not a digest at all)
    SignatureMissing,    // a key is configured and the page carries no signature
    SignatureInvalid,    // the signature is malformed or does not verify
    KeyInvalid,          // the configured key is not a base64 Ed25519 public key
};

// digestHex: hex SHA-256 of the archive from the page, empty when the page
// has none (then no digest is checked).  signatureBase64: the page's
// signature of the archive's bytes.  publicKeyBase64: the configured key,
// empty when signatures are not required.
ArchiveCheckResult CheckArchive(const std::string& path, std::string_view digestHex,
                                std::string_view signatureBase64, std::string_view publicKeyBase64);

// The user's text for a refusal, in Spanish.
std::string ArchiveCheckMessage(ArchiveCheckResult result);

// Hex SHA-256 of the bytes (lower case).
std::string Sha256Hex(std::string_view bytes);

}  // namespace tavro::updater
