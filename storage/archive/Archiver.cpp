#include "storage/archive/Archiver.h"

#include "storage/archive/ArchiverErrors.h"
#include "storage/archive/BlockCodec.h"

#include <cstring>
#include <libdeflate.h>
#include <new>
#include <zlib.h>

namespace tavro {

TArchiver::TArchiver() { CreateCipher(); }

TArchiver::~TArchiver() { CloseForDestruction(); }

void TArchiver::CreateCipher()
{
    fCipher = std::make_unique<TBlowFish>();
    fCipher->InputType = TSourceType::SourceByteArray;
    fCipher->CipherMode = TCipherMode::ECBMode;
}

bool TArchiver::SelectFile(const std::string& prompt, std::string& name)
{
    FileDialogRequest request;
    request.title = prompt;
    request.fileName = name;
    return prompts().openFile(request, name);
}

int TArchiver::ZlibLevel()
{
    switch (CompressionLevel()) {
    case clMaximum: return 9;
    case clNormal: return Z_DEFAULT_COMPRESSION;
    case clFast: return 5;
    case clSuperFast: return 1;
    case clNone: return 0;
    }
    return Z_DEFAULT_COMPRESSION;
}

bool TArchiver::CompressBlock(std::uint8_t* dest, std::int32_t& destSize, const std::uint8_t* src,
                              std::int32_t srcSize)
{
    if (OnCompressBlock) return OnCompressBlock(*this, dest, destSize, src, srcSize, CompressionLevel());
    uLongf length = uLongf(destSize);
    const int rc = compress2(dest, &length, src, uLong(srcSize), ZlibLevel());
    if (rc == Z_BUF_ERROR) {
        // Does not fit the buffer, so it would not be smaller: the block is stored.
        destSize = srcSize;
        return true;
    }
    if (rc != Z_OK) return false;
    destSize = std::int32_t(length);
    return true;
}

void TArchiver::FreeDecompressor::operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }

bool TArchiver::UncompressBlock(std::uint8_t* dest, std::int32_t& destSize, const std::uint8_t* src,
                                std::int32_t srcSize)
{
    if (OnUncompressBlock) return OnUncompressBlock(*this, dest, destSize, src, srcSize);
    // Every block is one whole zlib stream (header, deflate data, Adler-32)
    // inflated into a buffer of known capacity: what a whole-buffer inflater
    // does best.  It accepts exactly the streams zlib's uncompress accepts
    // (bytes after the stream's end are ignored by both) and fails where it
    // fails: bad data or checksum, a preset dictionary, more output than fits.
    if (!fInflater) {
        fInflater.reset(libdeflate_alloc_decompressor());
        if (!fInflater) throw std::bad_alloc();
    }
    if (srcSize < 0 || destSize < 0) return false;
    std::size_t produced = 0;
    if (libdeflate_zlib_decompress(fInflater.get(), src, std::size_t(srcSize), dest, std::size_t(destSize),
                                   &produced) != LIBDEFLATE_SUCCESS)
        return false;
    destSize = std::int32_t(produced);
    return true;
}

void TArchiver::CryptBlock(std::uint8_t* dest, const std::uint8_t* src, std::int32_t& destSize,
                           std::int32_t srcSize)
{
    if (OnCryptBlock) {
        OnCryptBlock(*this, dest, src, destSize, srcSize);
        return;
    }
    // A key the cipher would not take leaves its tables unkeyed: never encrypt so.
    if (!TBlowFish::KeyLengthAccepted(fCryptKey.size())) throw EArchiverBadKey(Messages().BadKey);
    fCipher->SetKey(fCryptKey);
    const int pad = PadCount(srcSize, 8);
    if (dest != src) std::memmove(dest, src, std::size_t(srcSize));
    std::memset(dest + srcSize, 0, std::size_t(pad));
    const std::int32_t length = srcSize + pad;
    for (std::int32_t i = 0; i < length; i += 8) {
        fCipher->InputLength = 8;
        fCipher->InputPointer = dest + i;
        fCipher->OutputPointer = dest + i;
        fCipher->CipherEncrypt(i != 0);
    }
    dest[length] = std::uint8_t(pad);
    destSize = length + 1;
}

void TArchiver::DecryptBlock(std::uint8_t* dest, const std::uint8_t* src, std::int32_t& destSize,
                             std::int32_t srcSize)
{
    if (OnDecryptBlock) {
        OnDecryptBlock(*this, dest, src, destSize, srcSize);
        return;
    }
    // The length is checked before the pad byte is read.
    const std::int32_t c = srcSize - 1;
    if (c <= 0 || c % 8 != 0) RaiseBadCRC();
    const int pad = src[c];
    if (pad > 7) RaiseBadCRC();
    fCipher->SetKey(fCryptKey);  // keys the cipher refuses read with its initial tables, as written
    for (std::int32_t i = 0; i < c; i += 8) {
        fCipher->InputLength = 8;
        fCipher->InputPointer = src + i;
        fCipher->OutputPointer = dest + i;
        fCipher->CipherDecrypt(i != 0);
    }
    destSize = c - pad;
}

}  // namespace tavro
