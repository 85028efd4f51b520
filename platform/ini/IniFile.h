#pragma once
// A profile (INI) file ("TAVRO.INI", "DB.def", "UPDATE.INI", ...), read and
// written by these rules: "[Section]" headers, "key=value" lines, section and key
// names compared without regard to letter case, the first match winning,
// names and values trimmed (a value wrapped in a pair of quotes loses them),
// lines starting with ';' are comments.  Text is UTF-8 in memory; a file line
// that is valid UTF-8 reads as UTF-8, any other line as code page 1252.
//
// Writing changes only the lines it must: every other line, comments and
// unknown keys included, is written back byte for byte.  New and changed
// lines are written in code page 1252; every line ends in CR LF.
// Changes stay in memory until save(), which replaces the file atomically.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

class IniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IniFile {
public:
    // What a link at the file's name means.  Follow: the file it leads to
    // is read and saved.  Own: only a regular file at the name itself is
    // read (anything else reads empty, and save() refuses to replace it),
    // and save() never writes through a link.
    enum class Links { Follow, Own };

    // Reads the file; a missing file is an empty profile.  A file that exists
    // but cannot be read also reads empty, and save() then refuses to replace it.
    explicit IniFile(std::string path, Links links = Links::Follow);

    const std::string& path() const { return path_; }

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Decimal, or hexadecimal as "$1F" or "0x1F"; anything else, or a value
    // outside 32 bits, gives the default.
    int readInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // A decimal number with the given decimal separator and an optional
    // exponent; anything else gives the default.
    double readFloat(std::string_view section, std::string_view key, double defaultValue,
                     char decimalSeparator = '.') const;
    // True when the integer value is not 0.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

    bool sectionExists(std::string_view section) const;
    bool keyExists(std::string_view section, std::string_view key) const;
    // Section names in file order, each once (first spelling).
    std::vector<std::string> sections() const;
    // Key names of the first section of that name, in file order, each once.
    std::vector<std::string> keys(std::string_view section) const;

    // Sets the value of the key's first occurrence, or adds the key at the end
    // of its section, or adds the section at the end of the file.  Line
    // breaks in the value are written as spaces.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);   // 1 or 0

    void eraseKey(std::string_view section, std::string_view key);        // first occurrence
    void eraseSection(std::string_view section);                          // every occurrence

    // Writes the profile to a temporary file beside the target, syncs it and
    // renames it over the target.  Throws IniError on failure.
    void save() const;

    // Number rules of the readers, for callers that hold the text already.
    static bool toInteger(std::string_view text, int& value);
    static bool toFloat(std::string_view text, char decimalSeparator, long double& value);

private:
    struct Line {
        std::string raw;    // bytes as read, without the line end
        std::string text;   // UTF-8
        bool changed = false;
    };
    struct Span { std::size_t header, end; };   // header line, one past the last line

    static Line makeLine(std::string text);
    bool findSection(std::string_view section, Span& span) const;
    bool findKey(const Span& span, std::string_view key, std::size_t& index,
                 std::string* value) const;

    void read(std::string_view all);

    std::string path_;
    Links links_ = Links::Follow;
    std::vector<Line> lines_;
    bool unreadable_ = false;
    bool notRegular_ = false;
};

}  // namespace tavro
