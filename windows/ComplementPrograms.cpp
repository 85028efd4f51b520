/*
 * Gives the formulation window its complement-programs menu and its side of the exchange with
 * them. EjecutarAplicativo prepares a TDataApp block with the formula's TCO and consumption and
 * the handle of the window's listening endpoint, stores it in window.DatosAplicativo, and then
 * starts the program. When the answer arrives, ImportarComplemento moves the block out of the
 * window, reads it back and applies it. It then reopens qRN whether applying worked or not.
 * registerComplementHooks ties both the menu build and the import to the window's hooks.
 */
#include "windows/ComplementPrograms.h"

#include "platform/fs/Folders.h"
#include "platform/ipc/PeerEndpoint.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Guard.h"
#include "storage/Tdm.h"
#include "storage/Tdmqvv.h"
#include "windows/rules/Complements.h"
#include "windows/TdmVacas.h"
#include "windows/TfrmMain.h"
#include "windows/TfrmFor.h"

#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

namespace tavro {

namespace {

constexpr const char* kEndpointName = "complementEndpoint";

// The window's handle for the complement's answer: made on the first run and
// kept while the window lives; it hears only FC_COMPLEMENT_DONE.
ipc::PeerEndpoint& endpointOf(TfrmFor& window)
{
    // A listening endpoint is reused across runs; one that has stopped listening is deleted and
    // replaced.
    if (auto* e = window.findChild<ipc::PeerEndpoint*>(kEndpointName, Qt::FindDirectChildrenOnly)) {
        if (e->listening()) return *e;
        delete e;
    }
    auto* e = new ipc::PeerEndpoint(&window, {{WM_FORMULACMD, FC_COMPLEMENT_DONE}}, &window);
    e->setObjectName(kEndpointName);
    std::string error;
    // A failed listen throws. EjecutarAplicativo therefore stops before opening the block or
    // starting the program, and DatosAplicativo stays empty.
    if (!e->listen(&error)) {
        delete e;
        throw ComplementError("Error: La ventana de la fórmula no puede recibir la respuesta del aplicativo: " +
                              error);
    }
    return *e;
}

}  // namespace

std::string& ComplementBlockName()
{
    // Set from complementblock::kName on the first call; it is returned by reference so it can be
    // replaced before a run.
    static std::string name = complementblock::kName;
    return name;
}

void CrearMenuAplicativos(TfrmFor& window)
{
    if (!window.btnAplicativos) return;
    QMenu* menu = window.btnAplicativos->menu();
    if (!menu) return;
    // The menu is rebuilt from scratch on each call. Each action's data is its index in the
    // program list.
    menu->clear();
    const std::size_t count = dmVacas ? dmVacas->Aplicativo.Items.size() : 0;
    // The handler checks this guard, so an action triggered after the window is gone does nothing.
    QPointer<TfrmFor> target(&window);
    for (std::size_t i = 0; i < count; ++i) {
        const TAppItem& item = dmVacas->Aplicativo.Items[i];
        QAction* a = menu->addAction(QString::fromStdString(item.Nombre));
        a->setData(qulonglong(i));
        // The program's picture beside it, when it has one that reads.
        const QPixmap picture(QFileInfo(QString::fromStdString(item.Dir)).path() + "/" +
                              QFileInfo(QString::fromStdString(item.Dir)).completeBaseName() + ".bmp");
        if (!picture.isNull()) a->setIcon(QIcon(picture));
        QObject::connect(a, &QAction::triggered, &window, [target, i] {
            if (target) ui::runGuarded([&] { EjecutarAplicativo(*target, i); });
        });
    }
    // With no dmVacas, or an empty list, the button is disabled.
    window.btnAplicativos->setEnabled(count > 0);
}

void EjecutarAplicativo(TfrmFor& window, std::size_t index)
{
    if (!dmVacas || index >= dmVacas->Aplicativo.Items.size()) return;
    // Any earlier exchange is released before the formula checks, so a run that stops here still
    // drops it.
    window.DatosAplicativo.reset();
    if (!window.qFor || !window.qFor->active() || window.qFor->isEmpty()) return;
    // TCO is clamped into 0..255 before it is narrowed, so 300 becomes 255 and -5 becomes 0.
    const auto tco = static_cast<std::uint8_t>(
        std::clamp<std::int64_t>(window.qFor->fieldByName("TCO").asInteger(), 0, 255));
    auto data = std::make_unique<TDataApp>(tco, static_cast<float>(window.qFor->fieldByName("Cons").asFloat()));
    data->BlockName = ComplementBlockName();
    data->LoadIni(ComplementIniPath(dmVacas->Aplicativo.Items[index].Dir));
    data->OpenBlock(endpointOf(window).handle());
    // The exchange is stored before the program starts, so an answer finds it.
    window.DatosAplicativo = std::move(data);
    // A program that cannot start leaves the block until the next run or the close.
    dmVacas->Aplicativo.Ejecutar(index);
}

void ImportarComplemento(TfrmFor& window)
{
    if (!window.DatosAplicativo) return;
    // Released whatever happens below, with its block.
    const std::unique_ptr<TDataApp> data = std::move(window.DatosAplicativo);
    window.EditarConDialogo = false;
    if (window.dbg2) window.dbg2->setUpdatesEnabled(false);
    // The destructor runs on every exit, including when ApplyComplementAnswer throws. It reopens
    // qRN inside runGuarded, turns grid painting back on and allows dialog editing again.
    struct Restore {
        TfrmFor& w;
        ~Restore()
        {
            ui::runGuarded([this] {
                if (w.qRN) {
                    w.qRN->close();
                    w.qRN->open();
                }
            });
            if (w.dbg2) w.dbg2->setUpdatesEnabled(true);
            w.EditarConDialogo = true;
        }
    } restore{window};
    // Any pending edit on the restrictions is finished before the answer is read back and applied.
    FormulaSession::FinishEdit(*window.qRN);
    data->ReadBack();
    if (dm) ApplyComplementAnswer(*dm, window.FormulaCode(), *data);
}

void registerComplementHooks()
{
    registerFormulaHook(FormulaHook::CrearMenuAplicativos, [](TfrmFor& w) { CrearMenuAplicativos(w); });
    registerFormulaHook(FormulaHook::ImportarComplemento, [](TfrmFor& w) { ImportarComplemento(w); });
}

}  // namespace tavro
