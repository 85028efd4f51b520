#pragma once
// TArchiver: the archive component the program uses.  Blocks are compressed
// with zlib's one-call function, inflated by libdeflate (the same zlib
// streams, about twice as fast as zlib's own inflate on a whole block), and
// encrypted with Blowfish (ECB, the key schedule run again for every block).

#include "storage/archive/BlowFish.h"
#include "storage/archive/CustomArchiver.h"

#include <memory>

struct libdeflate_decompressor;

namespace tavro {

class TArchiver : public TCustomArchiver {
public:
    TArchiver();
    ~TArchiver() override;

    std::string ClassName() const override { return "TArchiver"; }

    // BlockSize + 1 %: room for zlib's worst case at ordinary block sizes.
    std::int32_t WorkBufferSize() override { return fHeader.BlockSize + fHeader.BlockSize / 100; }

protected:
    void CreateCipher() override;
    bool UncompressBlock(std::uint8_t* dest, std::int32_t& destSize, const std::uint8_t* src,
                         std::int32_t srcSize) override;
    void DecryptBlock(std::uint8_t* dest, const std::uint8_t* src, std::int32_t& destSize,
                      std::int32_t srcSize) override;
    bool CompressBlock(std::uint8_t* dest, std::int32_t& destSize, const std::uint8_t* src,
                       std::int32_t srcSize) override;
    void CryptBlock(std::uint8_t* dest, const std::uint8_t* src, std::int32_t& destSize,
                    std::int32_t srcSize) override;
    int ZlibLevel() override;
    // A file-open dialog titled with the prompt, starting at the proposed name.
    bool SelectFile(const std::string& prompt, std::string& name) override;

private:
    struct FreeDecompressor {
        void operator()(libdeflate_decompressor* d) const;
    };

    std::unique_ptr<TBlowFish> fCipher;
    std::unique_ptr<libdeflate_decompressor, FreeDecompressor> fInflater;   // made on the first block
};

}  // namespace tavro
