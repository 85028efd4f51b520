#pragma once
// The text of a PDF file as poppler's pdftotext reads it (with its layout),
// so that tests check what a reader of the file sees.

#include <QProcess>
#include <QStringList>

#include <string>
#include <utility>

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

// The size of the first page in points (width, height); {0, 0} when unknown.
inline std::pair<double, double> pdfPageSize(const std::string& path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {QString::fromStdString(path)});
    if (!p.waitForFinished(60000)) return {0, 0};
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("Page size:"))) continue;
        const QStringList parts = line.mid(10).simplified().split(QLatin1Char(' '));
        if (parts.size() >= 3) return {parts[0].toDouble(), parts[2].toDouble()};
    }
    return {0, 0};
}

// The text of page `page` (1 is the first) inside the rectangle (in points
// from the page's top left corner): what a reader sees where the painter
// clipped the rest, which the file's text still holds.
inline std::string pdfTextIn(const std::string& path, int page, int x, int y, int width, int height)
{
    QProcess p;
    const QString n = QString::number(page);
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-layout"), QStringLiteral("-f"), n, QStringLiteral("-l"), n, QStringLiteral("-x"),
             QString::number(x), QStringLiteral("-y"), QString::number(y), QStringLiteral("-W"),
             QString::number(width), QStringLiteral("-H"), QString::number(height), QString::fromStdString(path),
             QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return "pdftotext failed: " + p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

}  // namespace tavro::test
