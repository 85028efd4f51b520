#pragma once
// The text of a PDF file as poppler's pdftotext reads it (with its layout),
// so that tests check what a reader of the file sees.

#include <QProcess>
#include <QStringList>

#include <string>

namespace tavro::test {

inline std::string pdfText(const std::string& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(path), QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return "pdftotext failed: " + p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

inline int pdfPages(const std::string& path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {QString::fromStdString(path)});
    if (!p.waitForFinished(60000)) return -1;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

}  // namespace tavro::test
