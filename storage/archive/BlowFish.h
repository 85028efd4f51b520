#pragma once
// The block cipher of encrypted archive entries: a small 8-byte block-cipher
// driver (TCrypto) and Blowfish (TBlowFish).  The archive uses byte-array
// input in ECB mode, one 8-byte piece per call; nothing else is built.

#include <cstdint>
#include <string>

namespace tavro {

enum class TSourceType { SourceFile, SourceByteArray, SourceString };
enum class TCipherMode { ECBMode, CBCMode, CFBMode };

class TCrypto {
public:
    virtual ~TCrypto();

    // Write-only: the key is kept until replaced and wiped when the object goes.
    void SetKey(const std::string& key);
    TSourceType InputType = TSourceType::SourceByteArray;
    std::uint16_t InputLength = 8;
    TCipherMode CipherMode = TCipherMode::ECBMode;
    const std::uint8_t* InputPointer = nullptr;
    std::uint8_t* OutputPointer = nullptr;

    // Process InputLength bytes (a multiple of 8) from InputPointer to
    // OutputPointer.  Unless keySet, the key schedule runs first.
    void CipherEncrypt(bool keySet);
    void CipherDecrypt(bool keySet);

protected:
    virtual void EncipherBuffer() = 0;
    virtual void DecipherBuffer() = 0;
    virtual void SetupKey() = 0;

    const std::string& Key() const { return fKey; }
    std::uint8_t fBlock[8] = {};

private:
    void run(bool keySet, bool encrypt);
    std::string fKey;
};

class TBlowFish final : public TCrypto {
public:
    TBlowFish();
    ~TBlowFish() override;

    // The published key schedule with the key's bytes.  Keys outside 8 to 65
    // bytes do not key the tables, which stay at their initial values.
    void BlowfishSetKey(const std::string& key);
    void BlowfishEncipher(std::uint32_t& left, std::uint32_t& right) const;
    void BlowfishDecipher(std::uint32_t& left, std::uint32_t& right) const;

    static bool KeyLengthAccepted(std::size_t length) { return length >= 8 && length <= 65; }

protected:
    void EncipherBuffer() override;
    void DecipherBuffer() override;
    void SetupKey() override { BlowfishSetKey(Key()); }

private:
    std::uint32_t F(std::uint32_t x) const;
    void resetTables();

    std::uint32_t fP[18];
    std::uint32_t fS[4][256];
};

}  // namespace tavro
