#pragma once
// The second base window: TBasico with a grid `dbg` over one dataset, the
// side panel `nav` of record buttons, the record navigator `anav` along the
// bottom, the menu "Registro", and the action list `al` of the standard
// dataset actions plus "Exportar a MS Excel".  It applies the read-only
// setting to its dataset, marks DataChanged before every post, tells the main
// window when it is activated and deactivated (WM_MAINCMD code 6 with its
// WindowKind, + 65536 on deactivation) and exports its grid to a workbook.
//
// Deriving: in the constructor call setDataSet() with the window's dataset
// (TqueBasico does so with its query), then set up the grid's columns on
// model(); the dataset's events reach the virtual handlers below (a handler
// that throws refuses the step, as the dataset layer does).  Set WindowKind
// in FormCreate before calling the base FormCreate.

#include "platform/db/Dataset.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/DatasetActions.h"
#include "platform/ui/DatasetModel.h"
#include "platform/ui/DbGrid.h"
#include "windows/TBasico.h"

#include <QLabel>
#include <QToolButton>

#include <initializer_list>
#include <memory>
#include <stdexcept>

namespace tavro {

// The range error of a negative value in a field that allows none.
class NegativeValueError : public std::range_error {
public:
    NegativeValueError() : std::range_error(kText) {}
    static constexpr const char* kText = "Error: No se permiten valores negativos";
};

// The button row of the linked layout of the ingredient and value windows
// (hidden until it is applied): a button for each named action of the list.
QWidget* linkedButtonRow(QWidget* parent, ui::ActionList& actions, std::initializer_list<const char*> names);

class TDBBasico : public TBasico, private db::DatasetObserver {
public:
    explicit TDBBasico(QWidget* parent = nullptr);
    ~TDBBasico() override;

    // ---- handlers -------------------------------------------------------
    // Applies the read-only setting to a dataset of the database, then opens it.
    void FormCreate() override;
    // TBasico's close, then the deactivation notice when the window was the
    // active one (so its action comes back).
    void FormClose(QCloseEvent* event) override;
    void FormActivate() override;
    void FormDeactivate() override;
    // The dataset takes the edited values (before every post): DataChanged.
    virtual void dsUpdateData();
    // The export of the grid (acEExport).
    virtual void acEExportExecute();

    // The dataset's events, in the dataset layer's order; nothing here.
    virtual void BeforeInsert() {}
    virtual void AfterInsert() {}
    virtual void BeforeEdit() {}
    virtual void AfterEdit() {}
    virtual void BeforePost() {}
    virtual void AfterPost() {}
    virtual void BeforeCancel() {}
    virtual void AfterCancel() {}
    virtual void BeforeDelete() {}
    virtual void AfterDelete() {}
    virtual void DataStateChange() {}
    // A cached change the database refused while applying: true counts it
    // as applied (it is dropped), false fails the apply with the error.
    virtual bool UpdateError(const db::DbError&) { return false; }

    // Raises NegativeValueError when the field holds a value below 0 (an
    // empty field passes).  Called from BeforePost, it refuses the post and
    // the row stays in edit for correction.
    static void ChequearNegativo(const db::Field& field);

    // The question before a delete (Yes/No, from BeforeDelete): any answer
    // but Yes abandons the delete without a message (ui::Abort).
    static void AskBeforeDelete(const std::string& question);

    db::Dataset* DataSet() const { return ds_; }
    ui::DatasetModel* model() const { return model_.get(); }
    int windowKind() const { return WindowKind; }

    ui::DbGrid* dbg;
    QWidget* nav;          // the side panel
    QToolButton* bEdit;
    QToolButton* bAcep;
    QToolButton* bCancel;
    QToolButton* bIns;
    QToolButton* bDel;
    QWidget* anav;         // the record navigator
    QLabel* lbRecNo;
    QLabel* lbRecCount;
    QMenu* mRegistro;
    ui::ActionList al;
    ui::DatasetActions dsActions;

    static constexpr int kSidePanelWidth = 120;

protected:
    // The dataset the grid, the actions and the navigator show (not owned;
    // it outlives the window's widgets).  Once, in the constructor.
    void setDataSet(db::Dataset& dataset);
    // Lets go of the dataset: its events, the grid's model, the actions.  A
    // descendant that owns its dataset calls it in its destructor.
    void releaseDataSet();
    // Sizes the grid's columns by their fields (text by its length); the
    // creation does it once the dataset is open.
    void fitColumns();
    // Insert and Delete pressed in the grid run the window's insert and
    // delete actions, as the side buttons do.
    void insertAndDeleteKeysRunActions();
    // A button of the side panel for the action, after the ones there.
    QToolButton* addSideButton(QAction* action);

    int WindowKind = 0;

private:
    void currentRowChanged(db::Dataset&, int) override { updateRecordLabels(); }
    void datasetReset(db::Dataset&) override { updateRecordLabels(); }
    void rowInserted(db::Dataset&, int) override { updateRecordLabels(); }
    void rowRemoved(db::Dataset&, int) override { updateRecordLabels(); }
    void stateChanged(db::Dataset&) override { updateRecordLabels(); }
    void updateRecordLabels();
    void buildActions();

    db::Dataset* ds_ = nullptr;
    std::unique_ptr<ui::DatasetModel> model_;
    QVBoxLayout* navLayout_;
};

}  // namespace tavro
