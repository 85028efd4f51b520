#include "platform/db/Collation.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tavro::db {

namespace {

bool ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

QString foldedKey(std::string_view s) {
    QString d = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(d.size());
    for (QChar c : d)
        if (c.category() != QChar::Mark_NonSpacing) out.append(c.toCaseFolded());
    return out;
}

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Where a text ends or goes on with a plain ASCII character.  Folding never
// carries across such a cut (an ASCII character starts a character of its
// own and takes no marks), so the bytes two texts share up to it fold alike
// and only what follows decides.
bool foldsApartAt(std::string_view s, std::size_t at) {
    return at == s.size() || static_cast<unsigned char>(s[at]) < 0x80;
}

// foldedKey(a).compare(foldedKey(b)) for ASCII texts.
int compareFoldedAscii(std::string_view a, std::string_view b) {
    auto fold = [](char ch) {
        return ch >= 'A' && ch <= 'Z' ? static_cast<unsigned char>(ch - 'A' + 'a') : static_cast<unsigned char>(ch);
    };
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

int compareDictionary(std::string_view a, std::string_view b) {
    int c = 0;
    if (ascii(a) && ascii(b)) {
        std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n && c == 0; ++i)
            c = std::tolower(static_cast<unsigned char>(a[i])) - std::tolower(static_cast<unsigned char>(b[i]));
        if (c == 0) c = static_cast<int>(a.size()) - static_cast<int>(b.size());
    } else {
        // Neighbours in an index share most of their beginning: folding only
        // the rest saves most of the work of an index build.
        std::size_t cut = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())),
                                        b.begin()).first - a.begin();
        while (cut > 0 && !(foldsApartAt(a, cut) && foldsApartAt(b, cut))) --cut;
        std::string_view restA = a.substr(cut), restB = b.substr(cut);
        c = ascii(restA) && ascii(restB) ? compareFoldedAscii(restA, restB)
                                         : foldedKey(restA).compare(foldedKey(restB));
    }
    if (c != 0) return sign(c);
    return sign(a.compare(b));
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (ascii(a) && ascii(b)) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

namespace {

QString qtext(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

bool textStartsWith(std::string_view text, std::string_view part, bool ignoringCase) {
    if (!ignoringCase) return text.substr(0, part.size()) == part;
    if (ascii(text) && ascii(part)) {
        if (part.size() > text.size()) return false;
        for (std::size_t i = 0; i < part.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(part[i])))
                return false;
        return true;
    }
    return qtext(text).startsWith(qtext(part), Qt::CaseInsensitive);
}

bool textContains(std::string_view text, std::string_view part, bool ignoringCase) {
    if (!ignoringCase) return text.find(part) != std::string_view::npos;
    return qtext(text).contains(qtext(part), Qt::CaseInsensitive);
}

}  // namespace tavro::db
