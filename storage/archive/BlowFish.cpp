/*
 * Runs Blowfish over 8-byte pieces of a byte array. TCrypto's encrypt and decrypt calls copy each
 * piece into fBlock, let TBlowFish encipher or decipher it there as two big-endian words, and copy
 * it to the output. Unless the caller says the key is set, the kept key is first turned into the
 * P-array and S-boxes. The key and every key-derived table are wiped with explicit_bzero when
 * replaced or destroyed.
 */
#include "storage/archive/BlowFish.h"

#include "storage/archive/BlowFishTables.h"

#include <cstring>
#include <string.h>  // explicit_bzero
#include <vector>

namespace tavro {
namespace {

std::uint32_t loadBigEndian(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void storeBigEndian(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

}  // namespace

TCrypto::~TCrypto()
{
    explicit_bzero(fKey.data(), fKey.size());
    explicit_bzero(fBlock, sizeof fBlock);
}

void TCrypto::SetKey(const std::string& key)
{
    // The old key's bytes are wiped before the string is reassigned, so they do not linger in the
    // old buffer.
    explicit_bzero(fKey.data(), fKey.size());
    fKey = key;
}

void TCrypto::CipherEncrypt(bool keySet) { run(keySet, true); }
void TCrypto::CipherDecrypt(bool keySet) { run(keySet, false); }

void TCrypto::run(bool keySet, bool encrypt)
{
    if (!keySet) SetupKey();
    // Only whole 8-byte pieces are processed: with InputLength 20 the pieces at 0 and 8 are done
    // and the last 4 bytes are left untouched.
    for (std::uint16_t i = 0; i + 8 <= InputLength; i += 8) {
        std::memcpy(fBlock, InputPointer + i, 8);
        if (encrypt)
            EncipherBuffer();
        else
            DecipherBuffer();
        std::memcpy(OutputPointer + i, fBlock, 8);
    }
}

TBlowFish::TBlowFish() { resetTables(); }

TBlowFish::~TBlowFish()
{
    explicit_bzero(fP, sizeof fP);
    explicit_bzero(fS, sizeof fS);
}

void TBlowFish::resetTables()
{
    std::memcpy(fP, blowfish_tables::kInitialP, sizeof fP);
    std::memcpy(fS, blowfish_tables::kInitialS, sizeof fS);
}

std::uint32_t TBlowFish::F(std::uint32_t x) const
{
    return ((fS[0][x >> 24] + fS[1][(x >> 16) & 0xFF]) ^ fS[2][(x >> 8) & 0xFF]) + fS[3][x & 0xFF];
}

void TBlowFish::BlowfishEncipher(std::uint32_t& left, std::uint32_t& right) const
{
    std::uint32_t l = left, r = right;
    for (int i = 0; i < 16; ++i) {
        l ^= fP[i];
        r ^= F(l);
        std::swap(l, r);
    }
    // The swap of the last round is undone before the final two P words are applied.
    std::swap(l, r);
    r ^= fP[16];
    l ^= fP[17];
    left = l;
    right = r;
}

void TBlowFish::BlowfishDecipher(std::uint32_t& left, std::uint32_t& right) const
{
    std::uint32_t l = left, r = right;
    // Deciphering runs the same rounds with the P-array reversed, P[17] down to P[2], then applies
    // P[1] and P[0].
    for (int i = 17; i > 1; --i) {
        l ^= fP[i];
        r ^= F(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= fP[1];
    l ^= fP[0];
    left = l;
    right = r;
}

void TBlowFish::BlowfishSetKey(const std::string& key)
{
    resetTables();
    if (!KeyLengthAccepted(key.size())) return;
    // The schedule works on a copy that is wiped as soon as it is done.
    std::vector<std::uint8_t> k(key.begin(), key.end());
    std::size_t j = 0;
    for (int i = 0; i < 18; ++i) {
        std::uint32_t word = 0;
        for (int b = 0; b < 4; ++b) {
            // Key bytes are taken cyclically, four per P word and most significant first, so an
            // 8-byte key fills words 0 and 1 and then repeats.
            word = (word << 8) | k[j];
            j = (j + 1) % k.size();
        }
        fP[i] ^= word;
    }
    explicit_bzero(k.data(), k.size());
    // The all-zero block is enciphered again and again, each result replacing the next two P
    // entries and then every S-box entry in order, so later entries depend on earlier
    // replacements.
    std::uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        BlowfishEncipher(l, r);
        fP[i] = l;
        fP[i + 1] = r;
    }
    for (auto& box : fS)
        for (int i = 0; i < 256; i += 2) {
            BlowfishEncipher(l, r);
            box[i] = l;
            box[i + 1] = r;
        }
}

void TBlowFish::EncipherBuffer()
{
    std::uint32_t l = loadBigEndian(fBlock), r = loadBigEndian(fBlock + 4);
    BlowfishEncipher(l, r);
    storeBigEndian(fBlock, l);
    storeBigEndian(fBlock + 4, r);
}

void TBlowFish::DecipherBuffer()
{
    std::uint32_t l = loadBigEndian(fBlock), r = loadBigEndian(fBlock + 4);
    BlowfishDecipher(l, r);
    storeBigEndian(fBlock, l);
    storeBigEndian(fBlock + 4, r);
}

}  // namespace tavro
