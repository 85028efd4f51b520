/*
 * Reads a .xlsx file back into plain sheets that tests can check. readXlsx opens the archive with
 * libzip and collects the shared-string table. It then maps the workbook's relationship ids to
 * sheet parts and walks each sheet's XML in workbook order. zipEntry supplies the bytes of each
 * part, and cellReference turns an A1-style address into a zero-based (row, column) key. Each
 * XlsxSheet keeps the text of every cell that had a value, plus a second map marking the cells
 * stored as numbers.
 */
#pragma once
// Reads back a workbook (.xlsx) for tests, independently of the library that
// wrote it: the zip entries through libzip, the sheet XML through Qt's
// stream reader.  Cells come back as the text stored in the file (numbers as
// written, shared strings resolved).

#include <zip.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tavro::test {

struct XlsxSheet {
    std::string name;
    std::map<std::pair<int, int>, std::string> cells;   // (row, column) from 0
    // True only for cells written with no type or with type "n"; shared and inline strings are
    // never marked, even when their text looks numeric.
    bool isNumber(int row, int column) const { return numbers.count({row, column}) > 0; }
    std::string cell(int row, int column) const
    {
        // An absent cell reads as an empty string, so a test cannot tell an empty cell from one
        // that was never written.
        const auto it = cells.find({row, column});
        return it == cells.end() ? std::string() : it->second;
    }
    int rowCount() const
    {
        // One past the highest row holding a value, or 0 for a sheet with no cells; blank rows in
        // between still count.
        int n = 0;
        for (const auto& [at, text] : cells) n = std::max(n, at.first + 1);
        return n;
    }
    std::map<std::pair<int, int>, bool> numbers;
};

inline QByteArray zipEntry(zip_t* z, const std::string& name)
{
    zip_stat_t st;
    // The entry's size is read first so the buffer is allocated at once; an entry that is missing,
    // cannot be opened or reads short gives an empty array.
    if (zip_stat(z, name.c_str(), 0, &st) != 0) return {};
    zip_file_t* f = zip_fopen(z, name.c_str(), 0);
    if (!f) return {};
    QByteArray data(static_cast<qsizetype>(st.size), '\0');
    const zip_int64_t n = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    if (n != static_cast<zip_int64_t>(st.size)) return {};
    return data;
}

// "BC12" -> (11, 54)
inline std::pair<int, int> cellReference(const QString& ref)
{
    // Letters build up as base-26 digits with A=1: "A1" gives col 1 and row text "1", so (0, 0).
    int col = 0, i = 0;
    while (i < ref.size() && ref[i].isLetter()) col = col * 26 + (ref[i++].toUpper().unicode() - 'A' + 1);
    return {ref.mid(i).toInt() - 1, col - 1};
}

inline std::vector<XlsxSheet> readXlsx(const std::string& path)
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!z) throw std::runtime_error("not a zip file: " + path);
    std::vector<std::string> shared;
    {
        // Every <t> inside one <si> is appended, so the rich-text runs of a string join into a
        // single entry; the vector index is the number a cell of type "s" stores.
        QXmlStreamReader x(zipEntry(z, "xl/sharedStrings.xml"));
        QString current;
        bool inItem = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) { inItem = true; current.clear(); }
            else if (x.isStartElement() && x.name() == QLatin1String("t") && inItem) current += x.readElementText();
            else if (x.isEndElement() && x.name() == QLatin1String("si")) { shared.push_back(current.toStdString()); inItem = false; }
        }
    }
    std::map<QString, QString> targets;   // relationship id -> part
    {
        // Relationship targets are relative to the xl/ folder, which is why the sheet part is read
        // as "xl/" + target.
        QXmlStreamReader x(zipEntry(z, "xl/_rels/workbook.xml.rels"));
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("Relationship"))
                targets[x.attributes().value("Id").toString()] = x.attributes().value("Target").toString();
    }
    std::vector<XlsxSheet> sheets;
    QXmlStreamReader wb(zipEntry(z, "xl/workbook.xml"));
    while (!wb.atEnd()) {
        if (wb.readNext() != QXmlStreamReader::StartElement || wb.name() != QLatin1String("sheet")) continue;
        XlsxSheet sheet;
        sheet.name = wb.attributes().value("name").toString().toStdString();
        // The sheet's relationship id sits in the officeDocument relationships namespace, so it is
        // looked up by namespace URI, not by prefix.
        const QString target = targets[wb.attributes().value(
            "http://schemas.openxmlformats.org/officeDocument/2006/relationships", "id").toString()];
        QXmlStreamReader x(zipEntry(z, "xl/" + target.toStdString()));
        // at and type keep the values of the last <c> seen, so each <v> or inline <t> is stored
        // under the cell that encloses it.
        std::pair<int, int> at;
        QString type;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement()) continue;
            if (x.name() == QLatin1String("c")) {
                at = cellReference(x.attributes().value("r").toString());
                type = x.attributes().value("t").toString();
            } else if (x.name() == QLatin1String("v")) {
                const QString v = x.readElementText();
                // A shared-string index beyond the table throws std::out_of_range from at().
                if (type == QLatin1String("s")) sheet.cells[at] = shared.at(v.toInt());
                else {
                    sheet.cells[at] = v.toStdString();
                    if (type.isEmpty() || type == QLatin1String("n")) sheet.numbers[at] = true;
                }
            } else if (x.name() == QLatin1String("t") && type == QLatin1String("inlineStr")) {
                // Inline strings carry their text in <is><t> rather than in <v>.
                sheet.cells[at] = x.readElementText().toStdString();
            }
        }
        sheets.push_back(std::move(sheet));
    }
    zip_close(z);
    return sheets;
}

}  // namespace tavro::test
