#pragma once
// The program's file dialogs: Qt's own dialog (its texts translated to
// Spanish), with the size and date columns written the Spanish way whatever
// the machine's locale, and a save dialog that gives a name typed without
// extension the extension of the file type chosen.

#include <QIdentityProxyModel>
#include <QString>

class QFileDialog;

namespace tavro::ui {

// The size and "Última modificación" columns of a dialog's file list in the
// program's forms ("357.3 KB", "16/12/2026 19:45").
class SpanishFileColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

// A size as the file list shows it: bytes, KB, MB or GB with one decimal.
QString fileSizeText(qint64 bytes);

// The extension of a file-type filter's first pattern ("Formato de Texto
// (*.txt)" -> "txt"); empty when its pattern names none ("*", "*.*").
QString filterExtension(const QString& filter);

// The widget dialog with the Spanish columns.
void prepareFileDialog(QFileDialog& dialog);

// A name typed without extension takes that of the filter shown, or
// fallback when the filter names none; the overwrite question asks about
// the name as it will be written.
void followFilterExtension(QFileDialog& dialog, const QString& fallback);

}  // namespace tavro::ui
