/*
 * Collects sheets of a header and rows and saves them as an .xlsx file. save writes every sheet
 * through libxlsxwriter into a temporary file in the target's folder, rewrites each sheet's
 * numbers in their shortest text through libzip, and only then renames the temporary file over the
 * target. A failure at any step throws SpreadsheetError, and the temporary file is removed. Sheet
 * names are made valid and unique as sheets are added.
 */
#include "platform/spreadsheet/Workbook.h"

#include "platform/format/SystemError.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <list>
#include <string_view>

namespace tavro::sheet {

namespace {

// The sheet-name limit, counted in UTF-16 units.
constexpr std::size_t kMaxSheetName = 31;

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Characters of a cell as the width of its column counts them.
double cellWidth(const Cell& c)
{
    // Texts count their UTF-16 units, empty cells nothing, and every number 10 characters.
    if (const auto* s = std::get_if<std::string>(&c)) return double(q(*s).size());
    if (std::holds_alternative<std::monostate>(c)) return 0;
    return 10;
}

// The library writes each number with 16 significant digits ("%.16G", in
// the process's locale), so that 804.0555 reads 804.0555000000001, or
// "804,0555" under a locale with a decimal comma.  The shortest text that
// the library's one stands for: the value as it was given.
std::string shortestNumber(std::string_view written)
{
    std::string text(written);
    // Normalizes the written text: a decimal comma becomes a point and an upper-case exponent
    // becomes lower-case, matching what to_chars writes.
    for (char& ch : text) ch = ch == ',' ? '.' : char(std::tolower(static_cast<unsigned char>(ch)));
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text that does not parse whole as one number is kept as written.
    if (ec != std::errc() || end != text.data() + text.size()) return std::string(written);
    char buffer[64];
    // The first digit count whose rounded value writes the library's exact text at 16 digits gives
    // the shortest form. For "804.0555000000001", 7 digits give 804.0555, which writes that same
    // text at 16 digits, so "804.0555" is returned. Whole numbers, such as shared-string indices,
    // come back unchanged.
    for (int digits = 1; digits <= 17; ++digits) {
        // The value at this many digits, read back: what the library's text
        // would be for it, and its own shortest text.
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
        double back = 0;
        std::from_chars(buffer, r.ptr, back);
        const auto at16 = std::to_chars(buffer, buffer + sizeof buffer, back, std::chars_format::general, 16);
        if (std::string_view(buffer, std::size_t(at16.ptr - buffer)) != text) continue;
        // Plain digits unless they run long (0.0005, not 5e-04).
        const auto plain = std::to_chars(buffer, buffer + sizeof buffer, back, std::chars_format::fixed);
        // Fixed notation with no precision gives the shortest digits that read back the same; past
        // 20 characters, the general shortest form is used instead.
        if (plain.ec == std::errc() && plain.ptr - buffer <= 20) return std::string(buffer, plain.ptr);
        const auto shortest = std::to_chars(buffer, buffer + sizeof buffer, back);
        return std::string(buffer, shortest.ptr);
    }
    // With no match, the normalized text is returned, so a decimal comma still becomes a point.
    return text;
}

// Every "<v>…</v>" of a sheet's XML (numbers, and the indices of shared
// strings, which stay as they are) in its shortest form.
std::string shortenValues(const std::string& xml)
{
    std::string out;
    out.reserve(xml.size());
    std::size_t from = 0;
    for (;;) {
        // The loop stops at the first "<v>" without a closing "</v>", and the rest is copied
        // unchanged.
        const std::size_t open = xml.find("<v>", from);
        const std::size_t close = open == std::string::npos ? open : xml.find("</v>", open + 3);
        if (close == std::string::npos) break;
        out.append(xml, from, open + 3 - from);
        out += shortestNumber(std::string_view(xml).substr(open + 3, close - open - 3));
        // from now points at "</v>", which the next append copies along.
        from = close;
    }
    out.append(xml, from, std::string::npos);
    return out;
}

// Rewrites the numbers of every sheet of the workbook file in place.
bool shortenNumbers(const char* file)
{
    int error = 0;
    zip_t* z = zip_open(file, 0, &error);
    if (!z) return false;
    // libzip reads the buffers only when the archive is closed, and a list never moves its strings
    // as it grows, so each pointer passed to zip_source_buffer stays valid until then.
    std::list<std::string> texts;   // kept until the archive is written
    const zip_int64_t entries = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* name = zip_get_name(z, zip_uint64_t(i), 0);
        const std::string_view entry = name ? name : "";
        // Only worksheet parts such as "xl/worksheets/sheet1.xml" are rewritten.
        if (entry.rfind("xl/worksheets/sheet", 0) != 0 || entry.size() < 4 || entry.substr(entry.size() - 4) != ".xml")
            continue;
        zip_stat_t st;
        zip_file_t* f = zip_stat_index(z, zip_uint64_t(i), 0, &st) == 0 ? zip_fopen_index(z, zip_uint64_t(i), 0) : nullptr;
        // Any failure discards the archive, which leaves the file as the library wrote it.
        if (!f) return zip_discard(z), false;
        std::string xml(std::size_t(st.size), '\0');
        const zip_int64_t read = zip_fread(f, xml.data(), st.size);
        zip_fclose(f);
        if (read != zip_int64_t(st.size)) return zip_discard(z), false;
        std::string shorter = shortenValues(xml);
        // A sheet with nothing to shorten is not replaced.
        if (shorter == xml) continue;
        texts.push_back(std::move(shorter));
        zip_source_t* source = zip_source_buffer(z, texts.back().data(), texts.back().size(), 0);
        if (!source || zip_file_replace(z, zip_uint64_t(i), source, 0) != 0) {
            if (source) zip_source_free(source);
            return zip_discard(z), false;
        }
    }
    // A failed close still needs zip_discard to release the archive.
    return zip_close(z) == 0 || (zip_discard(z), false);
}

}  // namespace

void Sheet::setColumnWidth(int column, double characters)
{
    if (column < 0) return;
    // Columns in between get width 0, which save reads as unset.
    if (widths_.size() <= std::size_t(column)) widths_.resize(column + 1, 0);
    widths_[column] = characters;
}

void Sheet::setNumberFormat(int column, std::string format)
{
    if (column < 0) return;
    // Columns in between get an empty format, which save reads as none.
    if (formats_.size() <= std::size_t(column)) formats_.resize(column + 1);
    formats_[column] = std::move(format);
}

std::string validSheetName(std::string_view name)
{
    QString n = q(name);
    // Characters that sheet names may not hold, and control characters, become '_'.
    for (QChar& c : n)
        if (QStringView(u"[]:*?/\\").contains(c) || c.unicode() < 0x20) c = QLatin1Char('_');
    // An apostrophe may not open or close a sheet name.
    while (n.startsWith(QLatin1Char('\''))) n.remove(0, 1);
    n = n.trimmed();
    // Cut by characters as the spreadsheet counts them (UTF-16 units).
    if (n.size() > qsizetype(kMaxSheetName)) n.truncate(kMaxSheetName);
    // A cut that splits a surrogate pair drops the dangling high half.
    if (n.size() > 0 && n.at(n.size() - 1).isHighSurrogate()) n.chop(1);
    while (n.endsWith(QLatin1Char('\''))) n.chop(1);
    // A name that ends up empty or blank becomes "Hoja".
    if (n.trimmed().isEmpty()) n = QStringLiteral("Hoja");
    return n.toStdString();
}

std::string uniqueSheetName(std::string_view name, const std::vector<std::string>& taken)
{
    const QString base = q(validSheetName(name));
    auto free = [&](const QString& candidate) {
        return std::none_of(taken.begin(), taken.end(), [&](const std::string& t) {
            // Sheet names clash regardless of case.
            return q(t).compare(candidate, Qt::CaseInsensitive) == 0;
        });
    };
    if (free(base)) return base.toStdString();
    for (int i = 2;; ++i) {
        const QString suffix = QStringLiteral(" (%1)").arg(i);
        // The base is cut so that name and suffix fit 31 units: if a 31-unit name is taken, the
        // next is its first 27 units plus " (2)", then " (3)" and so on.
        QString candidate = base.left(kMaxSheetName - suffix.size());
        if (candidate.size() > 0 && candidate.at(candidate.size() - 1).isHighSurrogate()) candidate.chop(1);
        candidate += suffix;
        if (free(candidate)) return candidate.toStdString();
    }
}

std::string workbookFileName(std::string_view name)
{
    std::string n(name);
    // A name ending in ".xls" in any case gets an "x", so "Datos.XLS" becomes "Datos.XLSx"; other
    // names stay as given.
    if (n.size() >= 4) {
        std::string ext = n.substr(n.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext == ".xls") n += "x";
    }
    return n;
}

Sheet& Workbook::addSheet(std::string_view name)
{
    std::vector<std::string> taken;
    // The new name is checked against every sheet added so far.
    for (const auto& s : sheets_) taken.push_back(s->name());
    sheets_.push_back(std::make_unique<Sheet>(uniqueSheetName(name, taken)));
    return *sheets_.back();
}

namespace {

// The writer's failures in the user's words (its own texts are English).
std::string writerErrorText(lxw_error error)
{
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return "no hay memoria suficiente";
    case LXW_ERROR_CREATING_XLSX_FILE: return "no se pudo crear el archivo (permiso denegado o carpeta inexistente)";
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE: return "no se pudo usar un archivo temporal en la carpeta";
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE: return "no se pudo escribir el archivo (¿queda espacio en el disco?)";
    default: return "error al escribir el libro (código " + std::to_string(int(error)) + ")";
    }
}

}  // namespace

void Workbook::save(const std::string& path) const
{
    auto failed = [&](const std::string& why) {
        return SpreadsheetError("No se pudo guardar la planilla \"" + path + "\": " + why + ".");
    };
    const QFileInfo target(QString::fromStdString(path));
    if (!target.absoluteDir().exists()) throw failed("la carpeta no existe");
    // A temporary name beside the target: the rename stays on one file system.
    QByteArray tempName = QFile::encodeName(target.absoluteDir().filePath(QStringLiteral(".tavro-XXXXXX.xlsx")));
    // mkostemps replaces the six X's while keeping the five-character ".xlsx" suffix, and creates
    // the file so that the name is reserved; the descriptor is closed at once because the library
    // opens the file by name.
    const int fd = ::mkostemps(tempName.data(), 5, O_CLOEXEC);
    if (fd < 0) throw failed(SystemErrorText(errno));
    ::close(fd);
    // Whatever ends the save before the rename takes the temporary file away.
    struct Temporary {
        // The guard refers to tempName, which is declared before it and so outlives it.
        const QByteArray& name;
        bool placed = false;
        ~Temporary()
        {
            if (!placed) ::unlink(name.constData());
        }
    } temp{tempName};

    lxw_workbook_options options{};
    const QByteArray tmpdir = QFile::encodeName(target.absolutePath());
    // The library's own temporary files also go in the target's folder.
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    lxw_workbook* wb = workbook_new_opt(tempName.constData(), &options);
    if (!wb) throw failed("no se pudo crear el libro");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);

    for (const auto& sheet : sheets_) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheet->name_.c_str());
        if (!ws) {
            workbook_close(wb);
            throw failed("el nombre de hoja \"" + sheet->name_ + "\" no es válido");
        }
        // The column count is the widest of the header and all rows, so formats and widths cover
        // every cell.
        std::size_t columns = sheet->header_.size();
        for (const auto& r : sheet->rows_) columns = std::max(columns, r.size());
        std::vector<lxw_format*> formats(columns, nullptr);
        std::vector<double> widths(columns, 0);
        for (std::size_t c = 0; c < columns; ++c) {
            if (c < sheet->formats_.size() && !sheet->formats_[c].empty()) {
                formats[c] = workbook_add_format(wb);
                format_set_num_format(formats[c], sheet->formats_[c].c_str());
            }
            // Each header title's length is its column's starting width.
            if (c < sheet->header_.size()) widths[c] = double(q(sheet->header_[c]).size());
        }
        lxw_row_t row = 0;
        // The header goes in bold on row 0 and the data starts on row 1; without a header the data
        // starts on row 0.
        if (!sheet->header_.empty()) {
            for (std::size_t c = 0; c < sheet->header_.size(); ++c)
                worksheet_write_string(ws, 0, lxw_col_t(c), sheet->header_[c].c_str(), bold);
            row = 1;
        }
        for (const auto& r : sheet->rows_) {
            for (std::size_t c = 0; c < r.size(); ++c) {
                const Cell& cell = r[c];
                const auto col = lxw_col_t(c);
                widths[c] = std::max(widths[c], cellWidth(cell));
                // Doubles, integers and Money are written as numbers with their column's format;
                // empty texts and empty cells leave the cell blank.
                if (const auto* d = std::get_if<double>(&cell)) worksheet_write_number(ws, row, col, *d, formats[c]);
                else if (const auto* i = std::get_if<std::int64_t>(&cell))
                    worksheet_write_number(ws, row, col, double(*i), formats[c]);
                else if (const auto* m = std::get_if<Money>(&cell))
                    worksheet_write_number(ws, row, col, m->toDouble(), formats[c]);
                else if (const auto* s = std::get_if<std::string>(&cell); s && !s->empty())
                    worksheet_write_string(ws, row, col, s->c_str(), nullptr);
            }
            ++row;
        }
        for (std::size_t c = 0; c < columns; ++c) {
            // An explicit width wins; otherwise the widest cell plus 2 is used, kept between 8 and
            // 60, so a 5-character column gets 8 and a 70-character one gets 60.
            double w = c < sheet->widths_.size() && sheet->widths_[c] > 0 ? sheet->widths_[c]
                                                                          : std::clamp(widths[c] + 2, 8.0, 60.0);
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), w, formats[c]);
        }
        // Freezes the header row so that it stays in view while scrolling.
        if (!sheet->header_.empty()) worksheet_freeze_panes(ws, 1, 0);
    }
    // workbook_close writes the whole file, and its errors only show up here.
    const lxw_error error = workbook_close(wb);
    if (error != LXW_NO_ERROR) throw failed(writerErrorText(error));
    // The numbers are rewritten in the closed file before the rename, so the target only ever
    // receives the finished workbook.
    if (!shortenNumbers(tempName.constData())) throw failed("no se pudieron escribir sus números");
    // rename(2) replaces an older file of the name in one step.
    if (std::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw failed("no se pudo reemplazar el archivo: " + SystemErrorText(errno));
    // After the rename the temporary name is gone, so the guard must not unlink it.
    temp.placed = true;
}

}  // namespace tavro::sheet
