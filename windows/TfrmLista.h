#pragma once
// The check lists of a group's members: every ingredient (TfrmListaI) or
// every nutrient (TfrmListaN) by name with the group's members ticked.  A
// click on a row or Space flips its tick; "Aceptar" then saves the ticked
// ones as the group's members (MembershipList: one transaction, a failure
// shown and nothing changed).

#include "platform/ui/FormDialog.h"
#include "windows/rules/MembershipList.h"

#include <memory>
#include <string>

class QPushButton;
class QTableWidget;

namespace tavro {

class TfrmLista : public ui::FormDialog {
public:
    TfrmLista(Membership table, const char* caption, QWidget* parent = nullptr);
    ~TfrmLista() override;

    // The group's list, its name added to the caption.
    void Cargar(std::int32_t group, const std::string& groupName);
    void MarcarTodos(bool on);
    // Saves the ticked rows; false when nothing could be saved (told).
    bool Guardar();
    MembershipList& List() { return *list_; }

    QTableWidget* grid;
    QPushButton* btnTodos;     // "Seleccionar Todos"
    QPushButton* btnNinguno;   // "Deseleccionar Todos"
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowRows();
    void Flip(int row);

    Membership table_;
    std::unique_ptr<MembershipList> list_;
};

class TfrmListaI : public TfrmLista {
public:
    explicit TfrmListaI(QWidget* parent = nullptr);
};

class TfrmListaN : public TfrmLista {
public:
    explicit TfrmListaN(QWidget* parent = nullptr);
};

}  // namespace tavro
