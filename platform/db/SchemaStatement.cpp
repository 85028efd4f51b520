/*
 * Recognises the statements that change a table's structure. Tokens splits the text into quoted
 * names, words and single characters, and parseSchemaStatement walks them with is, accept, expect,
 * name and number. Another kind of statement gives an empty result, while a malformed CREATE
 * INDEX, DROP TABLE or ALTER TABLE throws DbError Engine. CREATE TABLE is recognised by its
 * keywords alone, and the rest of its text is not read.
 */
#include "platform/db/SchemaStatement.h"

#include <cctype>

#include "platform/db/DbError.h"

namespace tavro::db {

namespace {

class Tokens {
public:
    explicit Tokens(std::string_view s) {
        std::size_t i = 0;
        while (i < s.size()) {
            char c = s[i];
            if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
            // A name in "", [] or `` becomes one token with its contents taken verbatim, and an
            // unclosed one throws. Its quoted flag keeps it from ever matching a keyword.
            if (c == '"' || c == '[' || c == '`') {
                char close = c == '[' ? ']' : c;
                std::size_t end = s.find(close, i + 1);
                if (end == std::string_view::npos) bad();
                list_.push_back({std::string(s.substr(i + 1, end - i - 1)), true});
                i = end + 1;
                continue;
            }
            // Dots belong to a word, so "db.t" is one token. Bytes from 0x80 up keep UTF-8 names
            // whole, and digits also start words, so "25" is one token.
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
                std::size_t j = i;
                while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '.' ||
                                        static_cast<unsigned char>(s[j]) >= 0x80))
                    ++j;
                list_.push_back({std::string(s.substr(i, j - i)), false});
                i = j;
                continue;
            }
            // Any other character is a token of its own, for example "(", "," or ";".
            list_.push_back({std::string(1, c), false});
            ++i;
        }
        while (!list_.empty() && !list_.back().quoted && list_.back().text == ";") list_.pop_back();
    }
    bool is(std::string_view word) const {
        return pos_ < list_.size() && !list_[pos_].quoted && sameName(list_[pos_].text, word);
    }
    bool accept(std::string_view word) {
        if (!is(word)) return false;
        ++pos_;
        return true;
    }
    void expect(std::string_view word) {
        if (!accept(word)) bad();
    }
    // An unquoted name must begin with a letter or underscore, so "25" or "(" is refused; a quoted
    // name is taken as it is.
    std::string name() {
        if (pos_ >= list_.size()) bad();
        const auto& t = list_[pos_++];
        if (!t.quoted && !(std::isalpha(static_cast<unsigned char>(t.text[0])) || t.text[0] == '_')) bad();
        return t.text;
    }
    // Only digits are accepted, and a value above 100000 is refused before the next digit is
    // added, so n cannot overflow; "25" gives 25.
    int number() {
        if (pos_ >= list_.size() || list_[pos_].quoted) bad();
        const std::string& text = list_[pos_++].text;
        int n = 0;
        for (char c : text) {
            if (!std::isdigit(static_cast<unsigned char>(c)) || n > 100000) bad();
            n = n * 10 + (c - '0');
        }
        return n;
    }
    bool atEnd() const { return pos_ >= list_.size(); }
    [[noreturn]] static void bad() {
        throw DbError(DbErrorCode::Engine, "Sentencia de estructura no válida");
    }

private:
    struct Token {
        std::string text;
        bool quoted;
    };
    std::vector<Token> list_;
    std::size_t pos_ = 0;
};

}  // namespace

// Matches the type name case-insensitively. Only an alpha type keeps the size, which must be from
// 1 to 255; other types get size 0. An unknown type or a bad alpha size returns false.
bool fieldTypeFromSql(std::string_view type, int size, FieldDef& out) {
    struct Entry {
        const char* name;
        FieldType type;
    };
    static const Entry entries[] = {
        {"MONEY", FieldType::Money},     {"CURRENCY", FieldType::Money},   {"TIMESTAMP", FieldType::Timestamp},
        {"FLOAT", FieldType::Number},    {"NUMBER", FieldType::Number},    {"NUMERIC", FieldType::Number},
        {"DOUBLE", FieldType::Number},   {"REAL", FieldType::Number},      {"INTEGER", FieldType::Long},
        {"INT", FieldType::Long},        {"LONG", FieldType::Long},        {"SMALLINT", FieldType::Short},
        {"SHORT", FieldType::Short},     {"BOOLEAN", FieldType::Logical},  {"LOGICAL", FieldType::Logical},
        {"DATE", FieldType::Date},       {"TIME", FieldType::Time},        {"CHAR", FieldType::Alpha},
        {"VARCHAR", FieldType::Alpha},   {"ALPHA", FieldType::Alpha},
    };
    for (const Entry& e : entries) {
        if (sameName(type, e.name)) {
            out.type = e.type;
            out.size = e.type == FieldType::Alpha ? size : 0;
            if (e.type == FieldType::Alpha && (size < 1 || size > 255)) return false;
            return true;
        }
    }
    return false;
}

std::optional<SchemaStatement> parseSchemaStatement(std::string_view sql) {
    Tokens t(sql);
    SchemaStatement st;
    if (t.accept("CREATE")) {
        bool unique = t.accept("UNIQUE");
        // Any CREATE [UNIQUE] TABLE gives only the kind; its table name stays empty.
        if (t.is("TABLE")) {
            st.kind = SchemaStatement::Kind::CreateTable;
            return st;
        }
        // Other CREATE statements, such as CREATE VIEW, are not structure changes here.
        if (!t.accept("INDEX")) return std::nullopt;
        st.kind = SchemaStatement::Kind::CreateIndex;
        st.index.unique = unique;
        st.index.name = t.name();
        t.expect("ON");
        st.table = tableStem(t.name());
        t.expect("(");
        do {
            st.index.fields.push_back(t.name());
            // A single DESC on any field marks the whole index as descending.
            if (t.accept("DESC")) st.index.descending = true;
            else t.accept("ASC");
        } while (t.accept(","));
        t.expect(")");
        if (!t.atEnd()) Tokens::bad();
        return st;
    }
    if (t.accept("DROP")) {
        // Only DROP TABLE is recognised; any other DROP gives an empty result.
        if (!t.accept("TABLE")) return std::nullopt;
        st.kind = SchemaStatement::Kind::DropTable;
        st.table = tableStem(t.name());
        if (!t.atEnd()) Tokens::bad();
        return st;
    }
    if (!t.accept("ALTER")) return std::nullopt;
    // Past ALTER, anything other than TABLE throws instead of giving an empty result.
    t.expect("TABLE");
    st.kind = SchemaStatement::Kind::AddFields;
    st.table = tableStem(t.name());
    do {
        t.expect("ADD");
        t.accept("COLUMN");
        FieldDef f;
        f.name = t.name();
        // The type is read as a name, so it must begin with a letter. For "VARCHAR(25)", type is
        // VARCHAR and size is 25.
        std::string type = t.name();
        int size = 0;
        if (t.accept("(")) {
            size = t.number();
            t.expect(")");
        }
        // Both an unknown type and an alpha size outside 1 to 255 end up here.
        if (!fieldTypeFromSql(type, size, f))
            throw DbError(DbErrorCode::Engine, "Tipo de columna no admitido: " + type);
        st.fields.push_back(std::move(f));
    } while (t.accept(","));
    if (!t.atEnd()) Tokens::bad();
    return st;
}

}  // namespace tavro::db
