/*
 * Keeps an INI file as a list of lines, each holding its raw bytes and its UTF-8 text. Reads
 * search the text; save writes untouched lines back byte for byte and encodes only changed lines
 * in code page 1252. Sections and keys are found by linear scans, trimmed and matched without
 * regard to case, and the first of a name wins. Every write edits the list in memory, and nothing
 * reaches the disk until save. save first refuses a file that was unreadable or not regular, then
 * replaces the file whole.
 */
#include "platform/ini/IniFile.h"

#include "platform/format/TextCodec.h"
#include "platform/fs/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>

namespace tavro {

namespace {

// There is no '\r' or '\n' here because read already splits lines on them.
constexpr std::string_view kSpaces = " \t\v\f";

std::string_view trim(std::string_view s)
{
    const auto b = s.find_first_not_of(kSpaces);
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(kSpaces);
    return s.substr(b, e - b + 1);
}

bool sameName(std::string_view a, std::string_view b)
{
    // Equal-length ASCII names are compared byte by byte with tolower. Anything else, different
    // lengths included, goes through QString, so "Año" and "AÑO" match.
    if (a.size() == b.size()) {
        bool ascii = true, equal = true;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const auto ca = static_cast<unsigned char>(a[i]);
            const auto cb = static_cast<unsigned char>(b[i]);
            if (ca >= 0x80 || cb >= 0x80) { ascii = false; break; }
            if (std::tolower(ca) != std::tolower(cb)) equal = false;
        }
        if (ascii) return equal;
    }
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())),
                        Qt::CaseInsensitive) == 0;
}

// "[Name]" gives true and the trimmed name; the text after ']' is ignored.
bool sectionHeader(std::string_view text, std::string_view& name)
{
    const std::string_view t = trim(text);
    if (t.empty() || t.front() != '[') return false;
    const auto close = t.find(']');
    // For example, "  [ Obra ] x" gives "Obra". "[Obra" with no ']' takes the rest of the line as
    // the name.
    name = trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return true;
}

// "key=value" gives true, the trimmed key and the trimmed value.
bool keyLine(std::string_view text, std::string_view& key, std::string_view& value)
{
    const std::string_view t = trim(text);
    // Comments (';') and section headers are never keys, even when they contain '='.
    if (t.empty() || t.front() == ';' || t.front() == '[') return false;
    // The first '=' splits the line: "a=b=c" gives key "a" and value "b=c".
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = trim(t.substr(0, eq));
    if (key.empty()) return false;
    value = trim(t.substr(eq + 1));
    // Only a matching pair of quotes is removed: "x" or 'x' reads as x, while mismatched quotes
    // stay in the value.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

}  // namespace

IniFile::IniFile(std::string path, Links links) : path_(std::move(path)), links_(links)
{
    // Links::Own reads the name itself with POSIX calls. Otherwise Qt opens the path and follows
    // any link.
    if (links_ == Links::Own) {
        // The name itself, never through a link, never waiting on a pipe.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (fd < 0) {
            // ELOOP from O_NOFOLLOW means the name is a link. Any error except a missing file
            // marks the file unreadable, so save will not overwrite contents it never loaded. A
            // missing file leaves both flags false and the list empty.
            notRegular_ = errno == ELOOP;
            unreadable_ = errno != ENOENT;
            return;
        }
        std::string bytes;
        // A pipe, device or folder is marked not regular and, because ok is false, unreadable too;
        // its contents are never read.
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        notRegular_ = !ok;
        // Reads 16 KiB at a time until end of file, retrying after EINTR. A read error ends the
        // loop with ok false.
        for (char buffer[1 << 14]; ok;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            bytes.append(buffer, std::size_t(n));
        }
        ::close(fd);
        if (!ok) {
            unreadable_ = true;
            return;
        }
        read(bytes);
        return;
    }
    QFile file(QString::fromStdString(path_));
    // A missing file is an empty INI, not an error, and save will create it.
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        unreadable_ = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        unreadable_ = true;
        return;
    }
    read(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Lines end at CR, LF or CRLF. "a\r\nb" gives two lines, and a final line break adds no empty
// line. A lone CR followed by LF-less text also ends a line, and "\n\r" yields an empty line
// between.
void IniFile::read(std::string_view all)
{
    std::size_t pos = 0;
    while (pos < all.size()) {
        auto end = all.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = all.size();
        Line line;
        line.raw = std::string(all.substr(pos, end - pos));
        std::string_view forText = line.raw;
        // Only the first line loses the UTF-8 byte order mark, and only in its text. raw keeps it,
        // so an unchanged first line is saved with the mark.
        if (lines_.empty() && forText.starts_with("\xEF\xBB\xBF")) forText.remove_prefix(3);
        line.text = decodeTextLine(forText);
        lines_.push_back(std::move(line));
        pos = end;
        if (pos < all.size() && all[pos] == '\r') ++pos;
        if (pos < all.size() && all[pos] == '\n') ++pos;
    }
}

// A changed line has no raw bytes, and save encodes its text to 1252 instead.
IniFile::Line IniFile::makeLine(std::string text)
{
    Line line;
    line.text = std::move(text);
    line.changed = true;
    return line;
}

// A section runs from its header up to the next header or the end of the file. Only the first
// section of a name is found, so a later one with the same name is neither read nor written;
// eraseSection removes them all.
bool IniFile::findSection(std::string_view section, Span& span) const
{
    std::string_view name;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (!sectionHeader(lines_[i].text, name) || !sameName(name, trim(section))) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && !sectionHeader(lines_[end].text, name)) ++end;
        span = {i, end};
        return true;
    }
    return false;
}

bool IniFile::findKey(const Span& span, std::string_view key, std::size_t& index,
                      std::string* value) const
{
    std::string_view k, v;
    // Searches only the section's own lines, after its header, and returns the first matching key.
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        if (keyLine(lines_[i].text, k, v) && sameName(k, trim(key))) {
            index = i;
            if (value) *value = std::string(v);
            return true;
        }
    }
    return false;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const
{
    Span span;
    std::size_t index;
    std::string value;
    // A missing section or key gives the default. A key that is present with an empty value, such
    // as "a=", gives empty, not the default.
    if (findSection(section, span) && findKey(span, key, index, &value)) return value;
    return std::string(defaultValue);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    int value;
    // A value that is missing, empty or not a whole number (for example "abc" or "12x") gives the
    // default.
    return toInteger(readString(section, key, {}), value) ? value : defaultValue;
}

double IniFile::readFloat(std::string_view section, std::string_view key, double defaultValue,
                          char decimalSeparator) const
{
    long double value;
    return toFloat(readString(section, key, {}), decimalSeparator, value)
               ? static_cast<double>(value) : defaultValue;
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // Any integer other than 0 is true, for example "-1" or "$FF". "yes" is not an integer, so it
    // gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::sectionExists(std::string_view section) const
{
    Span span;
    return findSection(section, span);
}

bool IniFile::keyExists(std::string_view section, std::string_view key) const
{
    Span span;
    std::size_t index;
    return findSection(section, span) && findKey(span, key, index, nullptr);
}

std::vector<std::string> IniFile::sections() const
{
    std::vector<std::string> out;
    std::string_view name;
    for (const Line& line : lines_) {
        if (!sectionHeader(line.text, name)) continue;
        bool seen = false;
        // Each name is listed once, in order of first appearance; a repeat in other letter case is
        // dropped.
        for (const auto& s : out) seen = seen || sameName(s, name);
        if (!seen) out.emplace_back(name);
    }
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const
{
    std::vector<std::string> out;
    Span span;
    if (!findSection(section, span)) return out;
    std::string_view k, v;
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        if (!keyLine(lines_[i].text, k, v)) continue;
        bool seen = false;
        for (const auto& s : out) seen = seen || sameName(s, k);
        if (!seen) out.emplace_back(k);
    }
    return out;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string keyName(trim(key));
    // The key takes the spelling passed here, even when it replaces a line spelled differently.
    std::string text = keyName + "=" + std::string(value);
    // A line break inside a value would start a line of its own (a key or a
    // section nobody wrote).
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    Span span;
    if (!findSection(section, span)) {
        // A missing section is appended at the end of the file, with its key under it.
        lines_.push_back(makeLine("[" + std::string(trim(section)) + "]"));
        lines_.push_back(makeLine(std::move(text)));
        return;
    }
    std::size_t index;
    if (findKey(span, keyName, index, nullptr)) {
        // An existing key's whole line is replaced, so its old spacing and quotes are lost.
        lines_[index] = makeLine(std::move(text));
        return;
    }
    // After the last non-blank line of the section, before the blank lines
    // that separate it from the next one.
    std::size_t at = span.end;
    while (at > span.header + 1 && trim(lines_[at - 1].text).empty()) --at;
    // For example, with lines "[A]", "x=1", "", "[B]", span.end is 3. at steps back over the blank
    // line to 2, and the new key goes right after "x=1".
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), makeLine(std::move(text)));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value)
{
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

void IniFile::eraseKey(std::string_view section, std::string_view key)
{
    Span span;
    std::size_t index;
    // Only the first line with that key is removed. A missing section or key leaves the lines as
    // they are.
    if (findSection(section, span) && findKey(span, key, index, nullptr))
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
}

void IniFile::eraseSection(std::string_view section)
{
    Span span;
    // The loop repeats because findSection returns only the first match. Each section of that name
    // goes with its lines up to the next header.
    while (findSection(section, span))
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(span.header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(span.end));
}

void IniFile::save() const
{
    // Both checks run before anything is written: a link, a non-regular file or a file that could
    // not be read would lose contents that were never loaded.
    if (notRegular_)
        throw IniError("\"" + path_ +
                       "\" no es un archivo normal (es un enlace u otro tipo de archivo); no se reemplaza.");
    if (unreadable_)
        throw IniError("No se puede leer el archivo \"" + path_ +
                       "\"; no se reemplaza para no perder su contenido.");
    std::string bytes;
    for (const Line& line : lines_) {
        // Unchanged lines keep their original bytes (byte order mark, encoding, spacing). Every
        // line ends in CRLF, whatever the file used before.
        bytes += line.changed ? utf8ToCp1252(line.text) : line.raw;
        bytes += "\r\n";
    }
    try {
        // Own files are replaced at the name itself. Other files are replaced through any link, at
        // the file it leads to.
        replaceFileWhole(path_, bytes, links_ == Links::Own ? AtLink::Replace : AtLink::Follow);
    } catch (const WholeFileError& e) {
        throw IniError("No se puede escribir el archivo \"" + path_ + "\": " + e.what());
    }
}

// A sign, then "$" or "0x", selects hexadecimal. For example, "-$10" is -16 and " 42 " is 42.
bool IniFile::toInteger(std::string_view text, int& value)
{
    std::string_view t = trim(text);
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (t.starts_with('$')) { base = 16; t.remove_prefix(1); }
    else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) { base = 16; t.remove_prefix(2); }
    if (t.empty()) return false;
    unsigned long long magnitude = 0;
    for (char c : t) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Stops as soon as the value passes 32 bits, so a long text cannot overflow the
        // accumulator.
        if (magnitude > 0xFFFFFFFFull) return false;
    }
    long long v;
    if (base == 16) {
        // Hexadecimal fills the 32 bits, as "$FFFFFFFF" is -1.
        v = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
        if (negative) v = -v;
    } else {
        v = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    }
    // Decimal values must fit in int: "2147483648" fails and "-2147483648" passes.
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// Accepts only a sign, digits, the given separator with more digits, and an exponent; anything
// else, thousands separators included, fails. With ',' as the separator, "1,5" gives 1.5 and "1.5"
// fails.
bool IniFile::toFloat(std::string_view text, char decimalSeparator, long double& value)
{
    const std::string_view t = trim(text);
    std::string c;   // the number in the C locale's spelling
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
    std::size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') { c += t[i++]; ++digits; }
    if (i < t.size() && t[i] == decimalSeparator) {
        c += '.';
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') { c += t[i++]; ++digits; }
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        c += 'e';
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
        std::size_t expDigits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') { c += t[i++]; ++expDigits; }
        if (expDigits == 0) return false;
    }
    if (i != t.size()) return false;
    // from_chars, unlike strtold, ignores the process locale's separator.
    double v = 0;
    // from_chars does not accept a leading '+', so it is skipped.
    const char* first = c.data() + (c.front() == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, c.data() + c.size(), v);
    // An overflowing value such as "1e400" gives result_out_of_range and is refused.
    if (ec != std::errc() || end != c.data() + c.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

}  // namespace tavro
