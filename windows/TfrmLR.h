#pragma once
// The formula list of one animal group: the group chosen in the header's
// combo, its formulas with their restriction counts and last solve.  Opening
// a row (double click, Enter, "Editar") opens the formula in a formulation
// window (WM_MAINCMD code 16 with the group and the formula); a new formula
// gets its name in the name dialog and opens at once; "Copiar" copies the
// formula with its restrictions and opens the copy; deleting a formula
// deletes its restrictions with it.  TfrmLR holds the list and its rules,
// TfrmLRV ("Listado de fórmulas") the grid's columns and the copy action.

#include "platform/db/Query.h"
#include "windows/TqueBasico.h"

#include <QComboBox>

#include <cstdint>
#include <memory>
#include <string>

namespace tavro {

class TfrmLR : public TqueBasico {
public:
    explicit TfrmLR(QWidget* parent = nullptr);
    ~TfrmLR() override;

    // The base creation (opens the group's formulas), then the count queries.
    void FormCreate() override;
    // The base close, then the count queries are closed.
    void FormClose(QCloseEvent* event) override;
    // The counts and the group list reread, the formulas reopened, and the
    // row that was current found again.
    void ActualizarInfo() override;
    // Shows the formulas of that group (a group not in the list: no change).
    void SelectGroup(int group) override;

    // Never called: the list opens a formula instead of editing its row.
    bool wEditar() override { return false; }

    // A new row needs a group to belong to (refused, with kNoGroupText, while
    // the list shows none); then its defaults and the name dialog (OK posts,
    // Cancel cancels).
    void BeforeInsert() override;
    void AfterInsert() override;
    void AfterPost() override;
    void AfterCancel() override;
    // Editing a row means opening it: the edit is cancelled and the formula opened.
    void AfterEdit() override;
    void BeforeDelete() override;
    void AfterDelete() override;
    void dbgDblClick() override;
    void DataStateChange() override;

    // "Copiar": the current formula and its restrictions copied into its
    // group, and the copy opened.
    void acCopiarExecute();
    // Posts the opening of the formula of the current group.
    void OpenFormula(std::int32_t formula);

    std::int32_t CurrentGroup() const;
    // The Codigo of the current row; 0 when there is none.
    std::int32_t CurrentFormula();

    QComboBox* clbCat;
    db::Query qI, qN;   // restrictions per formula: ingredients, nutrients

    // What a new formula is called until the user names it.
    static constexpr const char* kNewFormulaName = "Nueva fórmula";
    static constexpr double kNewFormulaCons = 20;
    static constexpr const char* kDeleteQuestion = "¿Desea borrar la fórmula \"%s\" y sus restricciones?";
    static constexpr const char* kNoGroupText =
        "Error: La fórmula debe pertenecer a un grupo. Cree primero un grupo en \"Grupos\".";

protected:
    // Copy enabled while the list is open, modifiable and not empty.
    virtual void UpdateCopyAction() {}
    // The groups of Tdm.qCat into the combo, the group shown kept when it is still there.
    void FillGroups();

    bool AbrirAlInsertar = false;
    std::int32_t CodigoActual = 0;

private:
    void ShowGroup(std::int32_t group);
    void OpenCountQueries();

    bool openOnCancel_ = false;
    bool filling_ = false;
    std::int32_t deleting_ = 0;
};

}  // namespace tavro
