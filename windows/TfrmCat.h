#pragma once
// The groups window "Grupos": the animal groups with their name and price
// nutrient, edited in the grid itself; a new group, a copy of a group with
// its lists, formulas and mixes, a delete after a question, the group's
// ingredient and nutrient lists, and the way on to its formulas and mixes.

#include "platform/db/Query.h"
#include "windows/TqueBasico.h"

#include <cstdint>

class QComboBox;
class QToolButton;

namespace tavro {

class TfrmCat : public TqueBasico {
public:
    TfrmCat();
    ~TfrmCat() override;

    void FormCreate() override;
    // The price nutrients again: one made since the window opened is offered.
    void FormActivate() override;
    // Groups are edited in the grid: no record dialog.
    bool wEditar() override { return false; }
    void ActualizarInfo() override;
    void AfterInsert() override;
    // A group made, renamed or deleted reaches the lists that choose a group.
    void AfterPost() override;
    void BeforeDelete() override;
    void AfterDelete() override;

    // The copy is made at once (and reaches the lists that choose a group),
    // then its name is put in edit.
    void acCopiarExecute();
    // The check list of the current group's ingredients or nutrients.
    void EditarLista(bool ingredients);
    std::int32_t currentCode() const;

    db::Query quePx;          // the price nutrients
    QComboBox* cbPrecio;      // "Ítem Precio" of the current group
    QToolButton* btNutrientes;
    QToolButton* btInsumos;
    QToolButton* btFormulas;
    QToolButton* btMezclas;

private:
    // The price box follows the current row.
    struct PriceFollower : db::DatasetObserver {
        explicit PriceFollower(TfrmCat& w) : w(w) {}
        void currentRowChanged(db::Dataset&, int) override { w.ShowPrice(); }
        void datasetReset(db::Dataset&) override { w.ShowPrice(); }
        void stateChanged(db::Dataset&) override { w.ShowPrice(); }
        TfrmCat& w;
    } follower_{*this};
    void ShowPrice();
    void PriceChosen(int index);
    void reopenOn(std::int32_t code);
    bool showingPrice_ = false;
};

void registerGroupWindows();

}  // namespace tavro
