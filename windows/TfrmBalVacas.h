#pragma once
// The electrolyte-balance windows: TfrmBalance asks which nutrients hold
// sodium, potassium and chlorine and which receives the balance; the cows'
// window TfrmBalVacas adds sulphur and runs the calculation for every
// ingredient (the rules are in ElectrolyteBalance.h).

#include "platform/db/Query.h"
#include "platform/ui/FormDialog.h"
#include "windows/rules/ElectrolyteBalance.h"

#include <memory>
#include <string>

class QFormLayout;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tavro {

class LookupCombo;

class TfrmBalance : public ui::FormDialog {
public:
    explicit TfrmBalance(QWidget* parent = nullptr);
    ~TfrmBalance() override;

    // Opens the lookups' rows (once the whole window exists).
    virtual void FormCreate();
    virtual void FormClose();
    // Checks the elements and runs the calculation (ElectrolyteBalance.h);
    // the target's code, or none when it did not run.
    virtual std::optional<std::int32_t> CalcularBalance() = 0;
    void rbBDEClick();
    // "P&roceder".
    void btOkClick();

    QLabel* lPaso1;
    QRadioButton* rbNuevo;
    QRadioButton* rbBDE;
    QLabel* lBE;
    LookupCombo* luBDE;
    LookupCombo* luSodio;
    LookupCombo* luPotasio;
    LookupCombo* luCloro;
    QPushButton* btOk;
    QPushButton* btExit;

protected:
    // The choices as the lookups hold them.
    virtual BalanceChoice Choice() const;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    // A lookup row of "Paso 2" over its own nutrient query.
    LookupCombo* addElement(const char* label, std::unique_ptr<db::Query>& query);

    QFormLayout* elements_;   // the element lookups of "Paso 2"
    std::unique_ptr<db::Query> qSodio, qPotasio, qCloro;
    std::optional<std::int32_t> target_;   // NutBE once the balance ran
    bool closed_ = false;
};

class TfrmBalVacas : public TfrmBalance {
public:
    explicit TfrmBalVacas(QWidget* parent = nullptr);
    ~TfrmBalVacas() override;

    void FormCreate() override;
    void FormClose() override;
    std::optional<std::int32_t> CalcularBalance() override;

    LookupCombo* luAzufre;
    // The target's code after a run; empty before.
    std::optional<std::int32_t> NutBE() const { return target_; }

protected:
    BalanceChoice Choice() const override;

private:
    std::unique_ptr<db::Query> qAzufre;
};

// acBE: the cows' balance, modal, for one use; true when it ran.
bool RunCowBalance();

}  // namespace tavro
