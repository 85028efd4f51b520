#pragma once
// The data a report reads: named connections, each a list of rows of named
// fields.  The reports module fills them from queries on the work database;
// tests fill MemoryConnection.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavro::report {

// Empty, whole number, floating-point number or text (UTF-8).
using ReportValue = std::variant<std::monostate, std::int64_t, double, std::string>;

class ReportConnection {
public:
    virtual ~ReportConnection() = default;
    // The field's position, names compared without regard to letter case; -1
    // when there is none.
    virtual int fieldIndex(std::string_view name) const = 0;
    virtual int rowCount() const = 0;
    virtual ReportValue value(int row, int field) const = 0;
};

// Rows held in memory.
class MemoryConnection final : public ReportConnection {
public:
    MemoryConnection(std::vector<std::string> fields, std::vector<std::vector<ReportValue>> rows = {})
        : fields_(std::move(fields)), rows_(std::move(rows)) {}
    void addRow(std::vector<ReportValue> row) { rows_.push_back(std::move(row)); }

    int fieldIndex(std::string_view name) const override;
    int rowCount() const override { return static_cast<int>(rows_.size()); }
    ReportValue value(int row, int field) const override { return rows_.at(row).at(field); }

private:
    std::vector<std::string> fields_;
    std::vector<std::vector<ReportValue>> rows_;
};

// The connections of one run by name, and its parameters ("Usuario", "DB",
// "Grupo"); neither is owned.
struct ReportData {
    std::map<std::string, const ReportConnection*> connections;
    std::map<std::string, std::string> parameters;
};

// Case-insensitive ASCII comparison, as field and connection names compare.
bool sameReportName(std::string_view a, std::string_view b);

}  // namespace tavro::report
