/*
 * Checks CheckArchive, which decides whether an archive file matches an optional SHA-256 hex
 * digest and an optional base64 Ed25519 signature under a base64 public key. The first test runs a
 * table of digests, signatures and keys (made with test::MakerKey) against one archive, and
 * expects a given ArchiveCheckResult for each. The second test makes the key, digest and signature
 * with openssl, sha256sum and base64 in a shell. It expects them to be accepted, and then refused
 * once the archive's bytes change.
 */
#include "updater/ArchiveCheck.h"

#include "Signing.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace tavro::updater {
namespace {

// ASSERT_TRUE here returns only from this helper; the calling test goes on, but the failure is
// still recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(ArchiveCheck, DigestAndSignature)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Tavro.zip");
    // 20 bytes of the literal, its closing NUL among them, repeated 300 times: a 6000-byte
    // archive.
    const QByteArray archive = QByteArray("PK\x03\x04 archive bytes ", 20).repeated(300);
    writeFile(path, archive);
    const QString emptyPath = dir.filePath("empty.zip");
    // An empty file, to show that zero bytes can still carry a valid signature.
    writeFile(emptyPath, {});

    const test::MakerKey maker, other;
    ASSERT_FALSE(maker.publicKey.empty());
    const std::string digest = Sha256Hex(archive.toStdString());
    const std::string good = maker.sign(archive);
    const std::string flipped = test::altered(good, 10);
    const std::string ofOther = other.sign(archive);
    // The right key over the wrong bytes: the archive with one byte added.
    const std::string ofOtherBytes = maker.sign(archive + "x");
    // The same digest in capitals, which the table expects to pass.
    std::string upperDigest = digest;
    for (char& c : upperDigest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string wrongDigest = test::altered(digest, 0);

    using R = ArchiveCheckResult;
    // The table records the rules CheckArchive must keep. An empty digest is not checked, and a
    // signature is ignored when there is no key, yet a key with no signature gives
    // SignatureMissing. A wrong digest is reported even beside a good signature. A key that is not
    // base64, or not of key size, gives KeyInvalid, and a file that cannot be read gives
    // Unreadable.
    struct Case {
        const char* what;
        QString path;
        std::string digest, signature, key;
        R result;
    } cases[] = {
        {"nothing to check", path, "", "", "", R::Accepted},
        {"digest", path, digest, "", "", R::Accepted},
        {"digest in capitals", path, upperDigest, "", "", R::Accepted},
        {"wrong digest", path, wrongDigest, "", "", R::DigestMismatch},
        {"digest of another length", path, digest.substr(2), "", "", R::DigestMismatch},
        {"not a digest", path, "zz", "", "", R::DigestMismatch},
        {"signature without a key is not checked", path, "", "garbage", "", R::Accepted},
        {"valid signature", path, "", good, maker.publicKey, R::Accepted},
        {"valid signature and digest", path, digest, good, maker.publicKey, R::Accepted},
        {"missing signature", path, digest, "", maker.publicKey, R::SignatureMissing},
        {"changed signature", path, "", flipped, maker.publicKey, R::SignatureInvalid},
        {"signature by another key", path, "", ofOther, maker.publicKey, R::SignatureInvalid},
        {"signature of other bytes", path, "", ofOtherBytes, maker.publicKey, R::SignatureInvalid},
        {"signature not base64", path, "", "!!!!", maker.publicKey, R::SignatureInvalid},
        {"signature cut short", path, "", good.substr(0, 40), maker.publicKey, R::SignatureInvalid},
        {"good signature, wrong digest", path, wrongDigest, good, maker.publicKey, R::DigestMismatch},
        {"key not base64", path, "", good, "not a key", R::KeyInvalid},
        {"key of the wrong size", path, "", good, "AAAA", R::KeyInvalid},
        {"empty archive signed", emptyPath, "", maker.sign({}), maker.publicKey, R::Accepted},
        {"missing file", dir.filePath("none.zip"), digest, "", "", R::Unreadable},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's description.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckArchive(c.path.toStdString(), c.digest, c.signature, c.key), c.result);
    }
    // Only requires that a refusal has some message text.
    EXPECT_FALSE(ArchiveCheckMessage(R::SignatureInvalid).empty());
}

// The commands of docs/UPDATES.md, run as the maker runs them.
TEST(ArchiveCheck, KeysAndSignaturesMadeWithTheDocumentedCommandsVerify)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Tavro.zip"), QByteArray("some archive").repeated(1000));
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    // The DER public key ends with the raw 32-byte Ed25519 key, which tail -c 32 cuts out for
    // base64. -rawin signs the file itself, and base64 -w0 keeps the signature on one line.
    shell.start("sh", {"-c",
                       "openssl genpkey -algorithm ed25519 -out maker-key.pem && "
                       "openssl pkey -in maker-key.pem -pubout -outform DER | tail -c 32 | base64 > key.txt && "
                       "sha256sum Tavro.zip | cut -d' ' -f1 > digest.txt && "
                       "openssl pkeyutl -sign -rawin -inkey maker-key.pem -in Tavro.zip | base64 -w0 > sig.txt"});
    // Waits at most 30 s for the shell to finish.
    ASSERT_TRUE(shell.waitForFinished(30000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    auto read = [&](const char* name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // trimmed drops the newline that each command leaves at the end of its file.
        return file.readAll().trimmed().toStdString();
    };
    const std::string path = dir.filePath("Tavro.zip").toStdString();
    EXPECT_EQ(CheckArchive(path, read("digest.txt"), read("sig.txt"), read("key.txt")),
              ArchiveCheckResult::Accepted);
    writeFile(dir.filePath("Tavro.zip"), QByteArray("another archive"));
    // The digest is empty, so only the signature decides, and it no longer matches the rewritten
    // bytes.
    EXPECT_EQ(CheckArchive(path, "", read("sig.txt"), read("key.txt")), ArchiveCheckResult::SignatureInvalid);
}

}  // namespace
}  // namespace tavro::updater
