/*
 * The main actions module: creates the menu and tool-bar actions from a table, wires each one to
 * its handler, loads the settings and opens a work file at start-up through a chain of fallbacks.
 * Catalogue windows open one at a time per kind: each action asks the frame to show the window
 * held in its QPointer slot, or to create it. ForgetWindow clears a slot, and Qt nulls it when the
 * window is deleted. Refresh requests reach open windows only while the database is connected. The
 * module also starts the import program and checks an imported file's name before its path is
 * used.
 */
#include "windows/TdmVacas.h"

#include "platform/Prompts.h"
#include "platform/format/TextCodec.h"
#include "platform/fs/Folders.h"
#include "platform/ui/Guard.h"
#include "storage/DBDefinition.h"
#include "storage/Settings.h"
#include "storage/Tdm.h"
#include "storage/Tdmqvv.h"
#include "windows/rules/CatalogRules.h"
#include "windows/GenProcUi.h"
#include "windows/modules/TdmEst.h"
#include "windows/TValueWindow.h"
#include "windows/modules/TdmRep.h"
#include "windows/TfrmMain.h"
#include "windows/WindowRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace tavro {

TdmVacas* dmVacas = nullptr;

namespace {

using ui::ActionSpec;

// The actions of the main menu and the tool bar.
constexpr ActionSpec kActions[] = {
    {"acAbrir", "Abrir qvv...", "Ctrl+A", -1, "Abrir qvv", "document-open"},
    {"acGuardar", "&Guardar qvv", "", -1, "Guardar base de datos actual", "document-save"},
    {"acGuardarcomo", "Guardar &como...", "", -1, "", "document-save-as"},
    {"acNuevo", "Nueva base de datos", "", 17, "Crear una base de datos vacia", "document-new"},
    {"acImport", "&Importar kel...", "", -1, "", "go-jump"},
    {"acProp", "&Propiedades de la base de datos", "", 11, "", "document-properties"},
    {"acPrtSetup", "&Configurar impresora...", "", -1, "Cambiar parámetros de impresión", "document-print"},
    {"acSisOpc", "&Opciones del sistema", "", 15, "Nombre del usuario, compañia, BD incial", "preferences-system"},
    {"acSalir", "Salir", "Ctrl+S", -1, "Terminar la sesión y salir", "system-log-out"},
    {"acNut", "&Nutrientes", "Ctrl+N", 0, "Ver lista de nutrientes", "x-office-spreadsheet"},
    {"acIns", "&Insumos", "Ctrl+I", 1, "Ver lista de insumos", "x-office-address-book"},
    {"acCat", "&Grupos", "Ctrl+G", 2, "Ver grupos de fórmulas y mezclas", "folder"},
    {"acNutCla", "&Nutrientes claves", "", 18, "Editar nutrientes claves", "emblem-important"},
    {"acPrec", "&Precios", "Ctrl+P", 4, "Ver precio de insumos", "accessories-calculator"},
    {"acCxN", "Contenido por nutriente", "", 7, "", "view-refresh"},
    {"acCN", "Contenido nutricional", "", 6, "Ver contenido nutricional de insumos", "x-office-spreadsheet"},
    {"acLR", "&Fórmulas", "Ctrl+F", 8, "Ver lista de fórmulas", "x-office-document"},
    {"acMM", "Lista de &Mezclas manuales", "", 12, "", "edit-copy"},
    {"acRepNut", "&Listado de nutrientes", "", -1, "", "document-print-preview"},
    {"acRepNC", "Listado de nutrientes clave", "", -1, "", "document-print-preview"},
    {"acRepIns", "Listado de insumos", "", -1, "", "document-print-preview"},
    {"acRepPx", "Listado de precios", "", -1, "", "document-print-preview"},
    {"acRepMS", "Listado de materia seca", "", -1, "", "document-print-preview"},
    {"acRep1Ins", "Por un insumo...", "", -1, "", "text-x-generic"},
    {"acRepInsT", "De todos los insumos", "", -1, "", "text-x-generic"},
    {"acRep1NxI", "Por nutriente...", "", -1, "", "text-x-generic"},
    {"acRepIxN", "De todos los nutrientes", "", -1, "", "text-x-generic"},
    {"acRepGr", "Listado de &Grupos", "", -1, "", "document-print-preview"},
    {"acRep1Gr", "Listar un grupo...", "", -1, "", "text-x-generic"},
    {"acRepFor", "Reporte de &Fórmula...", "", -1, "", "document-print-preview"},
    {"acListDB", "Listado de base de datos", "", -1, "", "document-print-preview"},
    {"acLote", "&Lotes...", "", -1, "", "go-home"},
    {"acBE", "Balance electrolítico", "", -1, "", "applications-science"},
    {"acAcerca", "Acerca de Tavro 1.1", "", 16, "Muestra los créditos", "help-browser"},
    {"WindowCascade1", "&Cascada", "", -1, "", "window-new"},
    {"WindowTileHorizontal1", "Mosaico &horizontal", "", -1, "", ""},
    {"WindowTileVertical1", "Mosaico &vertical", "", -1, "", ""},
    {"WindowClose1", "Cerrar", "", -1, "Cerrar la ventana activa", "process-stop"},
    {"HelpContents1", "&Contenido", "Ctrl+F1", -1, "", "help-browser"},
    {"HelpTopicSearch1", "&Búsqueda por tópicos", "", -1, "", ""},
    {"HelpOnHelp1", "&Ayuda de la ayuda", "", -1, "", ""},
};

// The single-instance windows the catalogue actions show.
struct ChildAction {
    const char* action;
    ChildWindow window;
    // A pointer-to-member that selects which QPointer slot of the module holds this window.
    QPointer<QWidget> TdmVacas::*ref;
};
const ChildAction kChildActions[] = {
    {"acNut", ChildWindow::TfrmNut, &TdmVacas::NutWindow},
    {"acIns", ChildWindow::TfrmIns, &TdmVacas::InsWindow},
    {"acCat", ChildWindow::TfrmCat, &TdmVacas::CatWindow},
    {"acNutCla", ChildWindow::TfrmNutClave, &TdmVacas::frmNutClave},
    {"acCxN", ChildWindow::TfrmValN, &TdmVacas::ValNWindow},
    {"acCN", ChildWindow::TfrmVals, &TdmVacas::ValsWindow},
    {"acLR", ChildWindow::TfrmLRV, &TdmVacas::LRVWindow},
    {"acMM", ChildWindow::TfrmMM, &TdmVacas::MMWindow},
};

// Returns null for a widget that is not a MainChild, and for null.
MainChild* asChild(QWidget* w) { return dynamic_cast<MainChild*>(w); }

bool settingsFileExists() { return QFileInfo(QString::fromStdString(SettingsFilePath())).isFile(); }

}  // namespace

TdmVacas::TdmVacas(QStringList arguments, QObject* parent) : QObject(parent), programDir(programFolder())
{
    CreateActions();
    WireActions();
    // Checked before LoadSettings runs, so it reflects the settings file as found at start.
    firstUse = !settingsFileExists();
    LoadSettings();
    // The reports module may not exist yet; then the folder is not set.
    if (dmEst) dmEst->SaveDlg.folder = SisOpc.RepPath;
    ui::runGuarded([this] { Aplicativo.CargarIni(fileInFolder(programDir, kComplementList)); });
    OpenInitialDatabase(arguments);
    // When no database ended up connected, the report information is not passed and Tag is set to
    // 1.
    if (dmqvv && dmqvv->db.connected())
        PassReportInfo();
    else
        Tag = 1;
}

TdmVacas::~TdmVacas()
{
    // Clears the global only when it still points to this module.
    if (dmVacas == this) dmVacas = nullptr;
}

void TdmVacas::CreateActions()
{
    for (const ActionSpec& spec : kActions) al.add(spec);
    // The three help actions start disabled.
    for (const char* help : {"HelpContents1", "HelpTopicSearch1", "HelpOnHelp1"}) al.action(help)->setEnabled(false);
    al.setExecuteHook([] { PlayClickSound(); });
}

void TdmVacas::RunHook(DialogAction action)
{
    if (const ActionHook hook = actionHook(action)) hook();
}

void TdmVacas::WireActions()
{
    al.onExecute("acAbrir", [] {
        // The catalogue opens only when the dialog succeeded and the status is Done.
        if (dmqvv->OpenWithDialog() && dmqvv->Status == WorkFileStatus::Done && dm) dm->OpenCatalog();
    });
    al.onExecute("acGuardar", [] { dmqvv->SaveWorkFile(); });
    al.onExecute("acGuardarcomo", [] { dmqvv->SaveAsWithDialog(); });
    al.onExecute("acNuevo", [this] { NewDatabase(); });
    al.onExecute("acImport", [this] { StartImport(); });
    al.onExecute("acPrtSetup", [] {
        if (dmEst) dmEst->RunPrinterSetup();
    });
    al.onExecute(nameOf(DialogAction::acSisOpc), [] {
        // The settings are saved only when a hook is registered and it returns true.
        if (const ActionHook hook = actionHook(DialogAction::acSisOpc); hook && hook()) SaveSettings();
    });
    al.onExecute("acSalir", [this] { Stop(); });
    for (const ChildAction& c : kChildActions) {
        // A copy, so the lambda holds its own entry by value.
        const ChildAction entry = c;
        // Picks the member slot through entry.ref; ShowChild reuses the window in that slot or
        // creates a new one.
        al.onExecute(entry.action, [this, entry] { ShowChild(this->*entry.ref, entry.window); });
    }
    al.onExecute("acPrec", [this] {
        // Without a price nutrient another nutrient's values would pass for prices.
        if (const std::string missing = dm ? MissingPriceNutrientText(*dm, DBDef.Precio) : std::string();
            !missing.empty()) {
            prompts().message(missing, "", MessageKind::Information, mbOK);
            return;
        }
        if (auto* child = asChild(ShowChild(ValNWindow, ChildWindow::TfrmValN))) child->SelectNutrient(DBDef.Precio);
    });
    // The other dialogs and reports: the action of each slot runs what was registered there.
    for (const auto& [action, name] : kDialogActions)
        if (action != DialogAction::acSisOpc) al.onExecute(name, [this, action] { RunHook(action); });
    al.onExecute("WindowCascade1", [this] {
        if (frame_) frame_->cascade();
    });
    al.onExecute("WindowTileHorizontal1", [this] {
        if (frame_) frame_->tileHorizontal();
    });
    al.onExecute("WindowTileVertical1", [this] {
        if (frame_) frame_->tileVertical();
    });
    al.onExecute("WindowClose1", [this] {
        if (frame_) frame_->closeActiveChild();
    });
}

void TdmVacas::OpenInitialDatabase(const QStringList& arguments)
{
    // Re-evaluated after each attempt below; the chain stops trying once a file is open.
    const auto open = [] { return dmqvv->Status == WorkFileStatus::Done && dmqvv->db.connected(); };
    if (!arguments.isEmpty())
        OpenDatabaseFile(arguments.front().toStdString());
    else
        dmqvv->Status = WorkFileStatus::NoFileNamed;
    // Order of fallbacks: the file named on the command line, then the first-use work file, then
    // the saved QVWFile, then the open dialog, then a new database. If all fail, Tag is set to 1.
    if (!open() && firstUse && arguments.isEmpty()) OpenFirstUseWorkFile();
    if (!open() && !SisOpc.QVWFile.empty()) OpenDatabaseFile(SisOpc.QVWFile);
    if (!open()) {
        if (dmqvv->OpenWithDialog() && open() && dm) dm->OpenCatalog();
    }
    if (!open()) NewDatabase();
    if (!open()) Tag = 1;
}

// The first start on this machine (no settings file): the default work file
// of the settings, in the work-file folder, is made through the creation path
// when it does not exist yet, so the user starts on an empty database.
void TdmVacas::OpenFirstUseWorkFile()
{
    if (SisOpc.QVWFile.empty()) return;
    const QFileInfo named(QString::fromStdString(SisOpc.QVWFile));
    // Example: a QVWFile of "a.qvw" is joined with QVWPath; an absolute one is used as it stands.
    const std::string file = named.isAbsolute() ? SisOpc.QVWFile : joinPath(SisOpc.QVWPath, SisOpc.QVWFile);
    if (!QFileInfo::exists(QString::fromStdString(file))) {
        CloseValueTable();
        dmqvv->CreateWorkFile(file);
        // If creation fails, the function returns and the later fallbacks take over.
        if (dmqvv->Status != WorkFileStatus::Done) return;
    }
    OpenDatabaseFile(file);
}

void TdmVacas::OpenDatabaseFile(const std::string& fileName)
{
    dmqvv->OpenWorkFile(fileName);
    if (dmqvv->Status == WorkFileStatus::Done && dm) dm->OpenCatalog();
}

void TdmVacas::NewDatabase()
{
    CloseValueTable();
    dmqvv->NewWithDialog(SisOpc.QVWPath);
    if (dmqvv->Status == WorkFileStatus::Done && dmqvv->db.connected() && dm) dm->OpenCatalog();
}

void TdmVacas::PassReportInfo()
{
    if (!dmRep) return;
    dmRep->ReportUser = SisOpc.Usuario;
    dmRep->ReportDatabase = DBDef.Nombre;
    dmRep->ReportFolder = SisOpc.RepPath;
}

QWidget* TdmVacas::ShowChild(QPointer<QWidget>& ref, ChildWindow window)
{
    // Gives null when there is no frame, so callers' asChild calls get null too.
    if (!frame_) return nullptr;
    const ChildFactory factory = childWindowFactory(window);
    TfrmMain* frame = frame_;
    // When no factory is registered for the kind, an empty function is passed.
    return frame->showChild(ref, factory ? std::function<QWidget*()>([frame, factory] { return factory(frame); })
                                         : std::function<QWidget*()>());
}

void TdmVacas::ForgetWindow(const QObject* window)
{
    // A null window is ignored; otherwise only the first slot holding the window is cleared.
    if (!window) return;
    for (QPointer<QWidget>* ref : {&NutWindow, &InsWindow, &ValsWindow, &CatWindow, &ValNWindow, &LRVWindow,
                                   &MMWindow, &frmNutClave})
        if (ref->data() == window) {
            *ref = nullptr;
            return;
        }
}

void TdmVacas::ShowFormulaList(std::int64_t group)
{
    QWidget* w = ShowChild(LRVWindow, ChildWindow::TfrmLRV);
    // -1 means there is no group to select.
    if (group != -1)
        if (auto* child = asChild(w)) child->SelectGroup(int(group));
}

void TdmVacas::ShowManualMixList(std::int64_t group)
{
    if (auto* child = asChild(ShowChild(MMWindow, ChildWindow::TfrmMM))) child->SelectGroup(int(group));
}

void TdmVacas::ShowIngredientContents(std::int64_t ingredient)
{
    if (auto* child = asChild(ShowChild(ValsWindow, ChildWindow::TfrmVals))) child->LocateIngredient(int(ingredient));
}

void TdmVacas::RefreshWindow(int target)
{
    // Windows that close with the work file post their refreshes as they go;
    // those arrive after the database closed and have nothing to show.
    if (!dmqvv || !dmqvv->db.connected()) return;
    // The group lookup: the lists that choose a group follow the catalogue.
    if (target == 3) {
        for (QPointer<QWidget>* list : {&LRVWindow, &MMWindow})
            if (*list)
                if (auto* child = asChild(list->data())) child->ActualizarInfo();
        return;
    }
    // Only targets 1, 4 and 11 map to a window here; any other target does nothing.
    QPointer<QWidget>* ref = target == 1 ? &InsWindow : target == 4 ? &LRVWindow : target == 11 ? &MMWindow : nullptr;
    if (ref && *ref)
        if (auto* child = asChild(ref->data())) child->ActualizarInfo();
}

void TdmVacas::RefreshValueWindows()
{
    if (!dmqvv || !dmqvv->db.connected()) return;
    if (auto* child = asChild(NutWindow.data())) child->ActualizarInfo();
    // Only windows that really are TValueWindow reload their lookup box and values.
    for (QWidget* w : {ValsWindow.data(), ValNWindow.data()})
        if (auto* values = dynamic_cast<TValueWindow*>(w)) values->RefreshValues();
}

std::int32_t TdmVacas::KeyNutrientId(std::int32_t keyCode)
{
    if (!dmqvv || !dmqvv->db.connected()) return 0;
    // The table is opened on demand.
    if (!dmqvv->tabNC.active()) dmqvv->tabNC.open();
    const db::Value v = dmqvv->tabNC.lookup("Codigo", {db::Value(keyCode)}, "IdNut");
    // A code without an entry gives 0.
    return v.isNull() ? 0 : std::int32_t(v.asInteger());
}

bool TdmVacas::Stop()
{
    // The catalogue closes before the work file; CloseWorkFile sets the Status checked below.
    if (dm) dm->CloseCatalog();
    dmqvv->CloseWorkFile();
    // Detects whether this module was deleted while pending messages ran; if so, return at once
    // without touching members.
    QPointer<TdmVacas> self(this);
    ui::letMessagesThrough();
    if (!self) return true;
    // A close that stopped (the save failed, or the question was dismissed)
    // keeps the program running with its changes.
    if (dmqvv->Status != WorkFileStatus::Done) return false;
    if (frame_) frame_->closeWithoutAsking();
    return true;
}

// 0 when there is no frame.
std::uint32_t TdmVacas::mainHandle() const { return frame_ ? frame_->peerHandle() : 0; }

void TdmVacas::StartImport()
{
    // A block left by an import that never answered is reused, not leaked.
    if (dm) dm->PrepareImportShare(mainHandle());
    const std::string program = joinPath(programDir, kImportProgram);
    const QFileInfo info(QString::fromStdString(program));
    if (!info.isFile() || !info.isExecutable()) {
        if (dm) dm->ImportShare.release();
        prompts().message(std::string("No existe el programa ") + kImportProgram, {}, MessageKind::Error, mbOK);
        return;
    }
    // A direct start of the program, no shell in between.
    if (!QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath())) {
        if (dm) dm->ImportShare.release();
        prompts().message(std::string("No se pudo iniciar el programa ") + kImportProgram, {}, MessageKind::Error,
                          mbOK);
    }
}

// Gives the canonical path of an existing file that sits in the folder the name points to, or an
// empty string with the reason in *error when error is not null.
std::string ResolveImportedFile(const std::string& name, const std::string& baseFolder, std::string* error)
{
    const auto refuse = [&](const std::string& why) {
        if (error) *error = why;
        return std::string();
    };
    const std::string bad = "El nombre del archivo importado no es válido: \"" + name + "\"";
    if (name.empty()) return refuse(bad);
    for (unsigned char c : name)
        if (c < 0x20) return refuse(bad);
    QString path = QString::fromStdString(name);
    // Backslashes become slashes, so "sub\\..\\x" is split and refused like "sub/../x".
    path.replace('\\', '/');
    for (const QString& part : path.split('/', Qt::SkipEmptyParts))
        if (part == "." || part == "..") return refuse(bad);
    if (!path.startsWith('/')) path = QString::fromStdString(baseFolder) + "/" + path;
    const QFileInfo file(QDir::cleanPath(path));
    // Example: a name of "/" cleans to a path with no file name and is refused.
    if (file.fileName().isEmpty()) return refuse(bad);
    // The folder the name names, and the place the file really is.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QString real = file.canonicalFilePath();
    if (folder.isEmpty() || real.isEmpty()) return refuse("No existe el archivo " + name);
    // A link in the folder that points to a file elsewhere resolves to another parent folder and
    // is refused.
    if (QFileInfo(real).absolutePath() != folder) return refuse(bad);
    return real.toStdString();
}

}  // namespace tavro
