#pragma once
// Whole-file reads and writes for tests that check exact bytes on disk.

#include <QFile>
#include <QString>

#include <string>

namespace tavro::test {

inline bool writeFileBytes(const std::string& path, const std::string& bytes)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::WriteOnly) &&
           f.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

// The file's bytes, or "<missing>" when it cannot be read.
inline std::string readFileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<missing>";
}

}  // namespace tavro::test
