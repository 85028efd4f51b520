#pragma once
// The third base window: TDBBasico over the window's own query `que` on the
// work database, made live by the update statements `upd`.  Records are
// edited through the window's dialog (wEditar, opened when a record goes
// into edit), every post and delete is saved to disk at once (SaveDataSet)
// and marks DataChanged, a click on a column title sorts the rows by that
// column through the query's sort line, and "Buscar..." opens the search
// dialog `fd`.
//
// Deriving a catalogue window:
//   class TfrmNut : public TqueBasico {
//     TfrmNut() {
//       que.setSql("SELECT *\nFROM NUT\nORDER BY\nORDEN");
//       upd = {insert, modify, delete statements};
//       que.setCachedUpdates(true);            // when the window caches
//       model()->addColumn("Nombre");          // the grid's columns
//       np->setCaption("Nutrientes");
//     }
//     void FormCreate() override {
//       WindowKind = 0;
//       TqueBasico::FormCreate();              // opens que
//       setSortLine(3);                        // the line after ORDER BY
//     }
//     bool wEditar() override;                 // the record dialog
//     void BeforeDelete() override { AskBeforeDelete("¿Desea borrar el nutriente?"); }
//   };
//   registerCatalogueWindow<TfrmNut>(ChildWindow::TfrmNut);
//
// Enter edits when the window sets dbg->setEnterKey(Activate) (a double
// click always does, through dbgDblClick); a new record's dialog opens from
// an AfterInsert override that calls TqueBasico::AfterInsert() and wEditar().
//
// A post that cannot be saved (the database refuses a cached change) is
// shown and stays pending: it is not counted as saved, a later post of the
// same row replaces it, and the window does not close while it could not be
// saved unless the user lets it go.

#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/DbFindDialog.h"
#include "windows/TDBBasico.h"
#include "windows/WindowRegistry.h"

namespace tavro {

class TqueBasico : public TDBBasico, public MainChild {
public:
    explicit TqueBasico(QWidget* parent = nullptr);
    ~TqueBasico() override;

    // ---- virtual operations ---------------------------------------------
    // Edits the current record in the window's own dialog: posts it and
    // answers true on OK, cancels it and answers false otherwise.
    virtual bool wEditar() = 0;
    // Refreshes what depends on the catalogue (after a new record, and on
    // the main window's MC_REFRESH_WINDOW).  Nothing here.
    void ActualizarInfo() override {}

    // ---- handlers -------------------------------------------------------
    // Inserting and the sort line cleared, the dialog editing on, then
    // TDBBasico's creation (opens que).
    void FormCreate() override;
    // Finishes a pending edit of que (posts it when modified), saves what is
    // pending and closes que, then TDBBasico's close.  A post or save that
    // fails keeps the window open with the error shown.
    void FormClose(QCloseEvent* event) override;
    void AfterInsert() override;
    void AfterEdit() override;
    void AfterPost() override;
    void AfterCancel() override;
    void AfterDelete() override;
    // A refused cached change fails the save: shown, kept pending.
    bool UpdateError(const db::DbError& error) override;
    // A double click (or an activating Enter) on a row: edit it.
    virtual void dbgDblClick();
    // A click on a column title: the rows sorted by it; true when done.
    virtual bool dbgUserSort(int column, Qt::SortOrder order);
    virtual void acBuscarExecute();

    // The line of que's text that holds the order (after "ORDER BY"); 0:
    // title clicks do not sort.
    int SortLine() const;
    void setSortLine(int line);

    // Saves que: applies and commits the cached changes and writes the
    // table.  A change the database refuses stays pending and the error,
    // with that said, is thrown.
    void SaveQuery();

    db::Query que;
    db::UpdateSql upd;
    ui::DbFindDialog* fd;
    QToolButton* btBuscar;

    // "No se pudo guardar el cambio: ... El cambio sigue pendiente."
    static std::string notSavedText(const std::string& error);
    static constexpr const char* kDuplicateKey = "ya existe un registro con la misma clave";
    static constexpr const char* kDiscardQuestion =
        "Hay cambios en esta ventana que no se pudieron guardar. ¿Desea descartarlos y cerrar la ventana?";

protected:
    bool Inserting = false;
    bool EditViaDialog = true;
};

}  // namespace tavro
