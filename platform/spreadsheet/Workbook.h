#pragma once
// Spreadsheet workbooks (.xlsx): sheets of typed cells built in memory and
// written in one go.  Sheet names made from user data are made valid: the
// characters a sheet name cannot hold become "_", the name is cut to 31
// characters and made unique within the workbook.

#include "platform/format/Money.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavro::sheet {

class SpreadsheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Empty, number, whole number, text (UTF-8) or amount.
using Cell = std::variant<std::monostate, double, std::int64_t, std::string, Money>;

class Sheet {
public:
    explicit Sheet(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    // Bold titles in the first row; the data starts in the next one.
    void setHeader(std::vector<std::string> titles) { header_ = std::move(titles); }
    void addRow(std::vector<Cell> row) { rows_.push_back(std::move(row)); }
    // Width in characters; columns without one are fitted to their contents.
    void setColumnWidth(int column, double characters);
    // Number format of a column as workbooks write it ("0.000").
    void setNumberFormat(int column, std::string format);

    const std::vector<std::string>& header() const { return header_; }
    const std::vector<std::vector<Cell>>& rows() const { return rows_; }

private:
    friend class Workbook;
    std::string name_;
    std::vector<std::string> header_;
    std::vector<std::vector<Cell>> rows_;
    std::vector<double> widths_;
    std::vector<std::string> formats_;
};

class Workbook {
public:
    // A sheet with the name made valid and unique; the workbook keeps it.
    Sheet& addSheet(std::string_view name);
    const std::vector<std::unique_ptr<Sheet>>& sheets() const { return sheets_; }

    // Writes the workbook through a temporary file beside `path`, so that an
    // older file of that name stays whole when writing fails.  Throws
    // SpreadsheetError with the reason in Spanish.
    void save(const std::string& path) const;

private:
    std::vector<std::unique_ptr<Sheet>> sheets_;
};

// The name made valid for a sheet (see above), not yet unique; "Hoja" for
// a name with nothing left.
std::string validSheetName(std::string_view name);
// The name made valid and different (ignoring letter case) from `taken`.
std::string uniqueSheetName(std::string_view name, const std::vector<std::string>& taken);

// A file name of the system with the extension ".xls" gets ".xlsx".
std::string workbookFileName(std::string_view name);

}  // namespace tavro::sheet
