/*
 * The system-options dialog edits the user names, the Rendal folders and file, the read-only mode
 * and the list of installed complement programs. FormShow copies SisOpc into the widgets and lists
 * dmVacas->Aplicativo. Fields starts from a copy of SisOpc and overwrites only the fields the
 * dialog shows, so every other member keeps its value. Aceptar applies that copy, passes the
 * report details to dmVacas and posts a caption refresh. "Actualizar" reads the complement list
 * again from the registry path and the list file, then lists it anew.
 */
#include "windows/TfrmSisOpc.h"

#include "platform/format/Utf8.h"
#include "platform/fs/Folders.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/ModalDialog.h"
#include "windows/rules/Complements.h"
#include "windows/dialogs/DialogButtons.h"
#include "windows/TdmVacas.h"
#include "windows/TfrmMain.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavro {

namespace {

QString qs(const char* utf8) { return QString::fromUtf8(utf8); }
// An overload for std::string values taken from SisOpc and the complement items.
QString qs(const std::string& s) { return QString::fromStdString(s); }

QLabel* wrapped(const char* text, QWidget* parent)
{
    auto* l = new QLabel(qs(text), parent);
    l->setWordWrap(true);
    return l;
}

QLineEdit* nameEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    // The 50-character limit matches the cut Fields makes with utf8Left.
    e->setMaxLength(50);
    return e;
}

// Reads dmVacas->programDir without a check, so it is only called after bbActClick has checked
// dmVacas.
std::string complementListPath() { return fileInFolder(dmVacas->programDir, kComplementList); }

}  // namespace

TfrmSisOpc::TfrmSisOpc(QWidget* parent) : ui::FormDialog(parent)
{
    setObjectName("frmSisOpc");
    setWindowTitle(qs("Opciones del sistema"));
    auto* top = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    top->addWidget(pages);

    // "Usuario"
    auto* user = new QWidget(pages);
    auto* uf = new QFormLayout(user);
    uf->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    edF = nameEdit(user);
    edCia = nameEdit(user);
    edG = nameEdit(user);
    // Each pair puts a label, with its mnemonic, on its edit.
    for (auto [text, edit] : {std::pair{"&Formulador/Productor", edF}, {"&Compañia/Razón Social", edCia},
                              {"&Nombre del Establo", edG}}) {
        auto* l = new QLabel(qs(text), user);
        l->setBuddy(edit);
        uf->addRow(l, edit);
    }
    pages->addTab(user, qs("Usuario"));

    // "Valores": the two folders are chosen in a dialog, the file may be typed.
    auto* values = new QWidget(pages);
    auto* vf = new QVBoxLayout(values);
    // edit is a reference to the member pointer, so the new QLineEdit is stored in de, fe or
    // RepDir. The pick lambdas read those members only when clicked, after they are all set.
    auto picker = [&](const char* label, QLineEdit*& edit, bool typed, std::function<void()> pick) {
        auto* l = new QLabel(qs(label), values);
        edit = new QLineEdit(values);
        // The folder fields are read-only, so they change only through the folder dialog; the file
        // name may also be typed.
        edit->setReadOnly(!typed);
        l->setBuddy(edit);
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        auto* button = new QToolButton(values);
        button->setText(qs("..."));
        // Each "..." button runs its pick through ui::runGuarded.
        connect(button, &QToolButton::clicked, this, [pick] { ui::runGuarded(pick); });
        row->addWidget(button);
        vf->addWidget(l);
        vf->addLayout(row);
    };
    picker("&Carpeta por defecto para los archivos de Rendal", de, false, [this] { pickFolder(de); });
    picker("&Archivo de Rendal por defecto", fe, true, [this] { pickFile(); });
    picker("Carpeta por defecto para los &Reportes", RepDir, false, [this] { pickFolder(RepDir); });
    vf->addStretch(1);
    pages->addTab(values, qs("Valores"));

    // "Opciones"
    auto* options = new QWidget(pages);
    auto* ol = new QVBoxLayout(options);
    ol->addWidget(wrapped("En el modo Sólo Lectura los archivos de Rendal se abren sin permitir cambios en sus "
                          "datos. El cambio tendrá efecto la próxima vez que inicie el programa.",
                          options));
    cbRead = new QCheckBox(qs("&Habilitar el modo Sólo Lectura"), options);
    ol->addWidget(cbRead);
    ol->addStretch(1);
    pages->addTab(options, qs("Opciones"));

    // "Complementos"
    auto* complements = new QWidget(pages);
    auto* cl = new QVBoxLayout(complements);
    cl->addWidget(wrapped("Los aplicativos complementarios instalados calculan requerimientos de nutrientes clave y "
                          "los envían a la fórmula desde el botón Aplicativos. Presione Actualizar para volver a "
                          "leer la lista de aplicativos instalados.",
                          complements));
    // One row per complement program: name, folder and version.
    lv = new QTableWidget(0, 3, complements);
    lv->setObjectName("lv");
    lv->setHorizontalHeaderLabels({qs("Aplicación"), qs("Ubicación"), qs("Versión")});
    lv->verticalHeader()->hide();
    lv->setShowGrid(true);
    lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv->setSelectionMode(QAbstractItemView::SingleSelection);
    lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv->setColumnWidth(0, 80);
    lv->setColumnWidth(1, 295);
    lv->setColumnWidth(2, 55);
    // The last column takes the width left over.
    lv->horizontalHeader()->setStretchLastSection(true);
    cl->addWidget(lv, 1);
    bbAct = new QPushButton(qs("&Actualizar"), complements);
    bbAct->setObjectName("bbAct");
    setTag(bbAct, 1);
    auto* ar = new QHBoxLayout;
    ar->addStretch(1);
    ar->addWidget(bbAct);
    cl->addLayout(ar);
    pages->addTab(complements, qs("Complementos"));
    connect(bbAct, &QPushButton::clicked, this, [this] { ui::runGuarded([this] { bbActClick(); }, this); });

    addStepOkCancel(*this, top, "&Aceptar", "Cancelar", BitBtn1, BitBtn2, [this] { Aceptar(); });
    BitBtn1->setObjectName("BitBtn1");
    BitBtn2->setObjectName("BitBtn2");
    resize(520, 380);
}

void TfrmSisOpc::FormShow()
{
    edF->setText(qs(SisOpc.Usuario));
    edCia->setText(qs(SisOpc.Compania));
    edG->setText(qs(SisOpc.Granja));
    de->setText(qs(SisOpc.QVWPath));
    fe->setText(qs(SisOpc.QVWFile));
    RepDir->setText(qs(SisOpc.RepPath));
    cbRead->setChecked(SisOpc.RO);
    // The complement list is filled from what dmVacas already holds, without reading it again.
    Listar();
    pages->setCurrentIndex(0);   // "Usuario": a dialog opens on its first page
}

void TfrmSisOpc::Listar()
{
    // The rows are cleared first, so a null dmVacas leaves the table empty.
    lv->setRowCount(0);
    if (!dmVacas) return;
    const auto& items = dmVacas->Aplicativo.Items;
    // Row r shows Items[r].
    lv->setRowCount(int(items.size()));
    for (int r = 0; r < int(items.size()); ++r) {
        const TAppItem& item = items[std::size_t(r)];
        lv->setItem(r, 0, new QTableWidgetItem(qs(item.Nombre)));
        lv->setItem(r, 1, new QTableWidgetItem(qs(item.Dir)));
        lv->setItem(r, 2, new QTableWidgetItem(qs(item.Ver)));
    }
}

void TfrmSisOpc::bbActClick()
{
    if (!dmVacas) return;
    // Reads the list again from the registry path and the list file in the program folder, then
    // shows it.
    dmVacas->Aplicativo.Actualizar(ComplementRegistryPath(), complementListPath());
    Listar();
}

QuorSisOpc TfrmSisOpc::Fields() const
{
    // Starting from the copy keeps the SisOpc members this dialog does not show.
    QuorSisOpc s = SisOpc;
    // The names are cut to 50 by utf8Left; the paths are not cut.
    s.Usuario = utf8Left(edF->text().toStdString(), 50);
    s.Compania = utf8Left(edCia->text().toStdString(), 50);
    s.Granja = utf8Left(edG->text().toStdString(), 50);
    s.QVWPath = de->text().toStdString();
    s.QVWFile = fe->text().toStdString();
    s.RepPath = RepDir->text().toStdString();
    s.RO = cbRead->isChecked();
    return s;
}

void TfrmSisOpc::Aceptar()
{
    // ApplySettings runs first, so the report details passed next and the posted caption refresh
    // both come after the new settings are in place.
    ApplySettings(Fields());
    // The report headings and folder follow at once.
    if (dmVacas) dmVacas->PassReportInfo();
    postMainCommand(MC_REFRESH_CAPTION, 0);
    accept();
}

void TfrmSisOpc::pickFolder(QLineEdit* edit)
{
    // The folder dialog opens on the current text; on cancel or an empty choice the field keeps
    // its value.
    QFileDialog dialog(this, {}, edit->text());
    dialog.setFileMode(QFileDialog::Directory);
    ui::prepareFileDialog(dialog);
    // ShowDirsOnly is set after ui::prepareFileDialog has run.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (ui::execModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edit->setText(dialog.selectedFiles().front());
}

void TfrmSisOpc::pickFile()
{
    // The file dialog opens in the default Rendal folder and preselects the typed name, if any.
    QFileDialog dialog(this, {}, de->text());
    dialog.setFileMode(QFileDialog::AnyFile);
    ui::prepareFileDialog(dialog);
    // The .qvv filter comes first, so it is the one in use when the dialog opens.
    dialog.setNameFilters({qs("Archivos Rendal (*.qvv)"), qs("Todos los Archivos (*.*)")});
    if (!fe->text().isEmpty()) dialog.selectFile(fe->text());
    if (ui::execModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        fe->setText(dialog.selectedFiles().front());
}

bool RunSystemOptions()
{
    // Unlike RunDatabaseOptions, this dialog needs no open database; it returns true only when it
    // ends with "&Aceptar".
    TfrmSisOpc dialog;
    dialog.FormShow();
    return ui::execModal(dialog) == QDialog::Accepted;
}

}  // namespace tavro
