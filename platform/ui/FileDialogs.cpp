/*
 * Supplies the pieces of the program's Qt file dialogs. A proxy over the dialog's QFileSystemModel
 * rewrites the size, type and date display texts. prepareFileDialog forces Qt's widget dialog so
 * that the proxy and the column widths can be installed. followFilterExtension keeps the default
 * suffix in step with the chosen filter. fileSizeText and filterExtension are the plain helpers
 * those use.
 */
#include "platform/ui/FileDialogs.h"

#include "platform/format/DateForms.h"
#include "platform/format/FormatFloat.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTreeView>

#include <algorithm>

namespace tavro::ui {

namespace {
// The columns of QFileSystemModel.
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;
}  // namespace

// Divides by 1024 until the value is below 1024 or the unit is TB: 1,572,864 bytes gives 1536 KB,
// then 1.5, shown as "1.5 MB". Below 1024 the count is shown whole, as bytes.
QString fileSizeText(qint64 bytes)
{
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" bytes");
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    long double value = static_cast<long double>(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return QString::fromStdString(FormatFloat("0.0", value)) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QVariant SpanishFileColumns::data(const QModelIndex& index, int role) const
{
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    // Only display texts are rewritten, and only when the source is a file system model; other
    // roles and models pass through untouched.
    if (role != Qt::DisplayRole || !files) return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
    case kSizeColumn: return files->isDir(source) ? QString() : fileSizeText(files->size(source));
    case kTypeColumn:
        // Qt's Spanish texts lack this one; the other types are the
        // descriptions of the desktop's file types, in Spanish already.
        if (files->isDir(source)) return QStringLiteral("Carpeta");
        // Files fall through to Qt's own type text.
        break;
    case kDateColumn: {
        const QDateTime when = files->lastModified(source);
        return when.isValid() ? when.toString(QLatin1String(kShortDatePattern) + QStringLiteral(" HH:mm")) : QString();
    }
    default: break;
    }
    return QIdentityProxyModel::data(index, role);
}

QString filterExtension(const QString& filter)
{
    // Takes the first "*.ext" in the filter; "*" and "*.*" have no letter, digit or underscore
    // after the dot, so they give an empty extension.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9_]+)"));
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

void prepareFileDialog(QFileDialog& dialog)
{
    // The proxy and the tree view named "treeView" exist only in Qt's widget dialog, not in a
    // native one.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new SpanishFileColumns(&dialog));
    // Room for the dates beside the names.
    dialog.resize(dialog.size().expandedTo(QSize(760, 460)));
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const QFontMetrics metrics = list->fontMetrics();
        list->header()->resizeSection(kDateColumn, metrics.horizontalAdvance(QStringLiteral("00/00/0000 00:00")) + 24);
        list->header()->resizeSection(0, std::max(list->header()->sectionSize(0), 280));
    }
}

void followFilterExtension(QFileDialog& dialog, const QString& fallback)
{
    const auto follow = [&dialog, fallback](const QString& filter) {
        const QString ext = filterExtension(filter);
        dialog.setDefaultSuffix(ext.isEmpty() ? fallback : ext);
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
    // Applied once now, because filterSelected fires only when the user changes the filter later.
    follow(dialog.selectedNameFilter());
}

}  // namespace tavro::ui
