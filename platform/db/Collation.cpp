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

}  // namespace

int compareDictionary(std::string_view a, std::string_view b) {
    int c = 0;
    if (ascii(a) && ascii(b)) {
        std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n && c == 0; ++i)
            c = std::tolower(static_cast<unsigned char>(a[i])) - std::tolower(static_cast<unsigned char>(b[i]));
        if (c == 0) c = static_cast<int>(a.size()) - static_cast<int>(b.size());
    } else {
        c = foldedKey(a).compare(foldedKey(b));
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

}  // namespace tavro::db
