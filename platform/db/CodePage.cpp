/*
 * Converts text between a single-byte code page and UTF-8 through iconv, passing pure-ASCII text
 * through unchanged since it is the same bytes in both. Converter supplies the iconv descriptor:
 * for code pages 1252, 850 and 437 it reuses one cached descriptor per direction, and for any
 * other code page it opens one and closes it when the call ends. Decoding skips bytes the code
 * page does not define and writes a mark in their place. Encoding goes one character at a time, so
 * the maxBytes cut always falls between characters.
 */
#include "platform/db/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <utility>

#include "platform/db/DbError.h"

namespace tavro::db {

namespace {

// iconv names the code page as "CP" plus the number, e.g. 850 gives "CP850"; iconv_open reports
// failure as (iconv_t)-1, which becomes a DbError Io.
iconv_t openConverter(int codePage, bool toUtf8) {
    std::string cp = "CP" + std::to_string(codePage);
    iconv_t cd = toUtf8 ? iconv_open("UTF-8", cp.c_str()) : iconv_open(cp.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw DbError(DbErrorCode::Io, "Página de códigos no soportada: " + std::to_string(codePage));
    return cd;
}

// The code pages of the work folders keep one converter per direction for
// the process (opening one costs far more than converting a field); a table
// in any other code page gets a converter of its own for each text.
class Converter {
public:
    Converter(int codePage, bool toUtf8) {
        struct Cache : std::map<std::pair<int, bool>, iconv_t> {
            ~Cache() {
                for (auto& [key, cd] : *this) iconv_close(cd);
            }
        };
        static Cache cache;
        bool common = codePage == 1252 || codePage == 850 || codePage == 437;
        if (!common) {
            cd_ = openConverter(codePage, toUtf8);
            owned_ = true;
            return;
        }
        auto key = std::make_pair(codePage, toUtf8);
        auto it = cache.find(key);
        if (it == cache.end()) it = cache.emplace(key, openConverter(codePage, toUtf8)).first;
        cd_ = it->second;
        // Calling iconv with null buffers resets the shared descriptor's state, so nothing left
        // from an earlier text carries into this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    // Only a descriptor opened for this object is closed here; cached ones are closed by Cache's
    // destructor at process exit.
    ~Converter() {
        if (owned_) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
    bool owned_ = false;
};

bool plainAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

// Counts every byte that is not a continuation byte (10xxxxxx), e.g. "añ" is 3 bytes and 2
// characters.
std::size_t utf8Length(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string codePageToUtf8(std::string_view bytes, int codePage) {
    if (plainAscii(bytes)) return std::string(bytes);
    Converter conv(codePage, true);
    iconv_t cd = conv.get();
    std::string out(bytes.size() * 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
            // Running out of room stops with what was converted; any other error skips one input
            // byte.
            if (errno == E2BIG) break;
            // A byte the code page does not define: keep a visible mark.
            ++in;
            --inLeft;
            if (outLeft >= 3) {
                *o++ = '\xEF'; *o++ = '\xBF'; *o++ = '\xBD';
                outLeft -= 3;
            }
        }
    }
    // Trims the unused tail of the buffer.
    out.resize(out.size() - outLeft);
    return out;
}

std::string utf8ToCodePage(std::string_view utf8, int codePage, std::size_t maxBytes) {
    // ASCII is one byte per character in the code page too, so a plain substring makes the cut.
    if (plainAscii(utf8)) return std::string(utf8.substr(0, maxBytes));
    Converter conv(codePage, false);
    iconv_t cd = conv.get();
    std::string out;
    out.reserve(std::min(maxBytes, utf8.size()));
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    while (inLeft > 0 && out.size() < maxBytes) {
        char buf[8];
        char* o = buf;
        // At most one output byte per character: a character that would need more fails and
        // becomes '?'.
        std::size_t outLeft = 1;
        // One character at a time, so that the cut falls between characters.
        std::size_t len = 1;
        unsigned char c = static_cast<unsigned char>(*in);
        // The lead byte gives the sequence length, clamped to the input left so a truncated
        // sequence is still consumed.
        if (c >= 0xF0) len = 4; else if (c >= 0xE0) len = 3; else if (c >= 0xC0) len = 2;
        if (len > inLeft) len = inLeft;
        char* chIn = in;
        std::size_t chLeft = len;
        if (iconv(cd, &chIn, &chLeft, &o, &outLeft) == static_cast<std::size_t>(-1) || o == buf)
            out.push_back('?');
        else
            out.append(buf, o);
        in += len;
        inLeft -= len;
    }
    return out;
}

}  // namespace tavro::db
