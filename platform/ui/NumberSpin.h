#pragma once
// A spin edit of decimal numbers that may also be empty (no value): the
// restriction editors' bounds.  The text uses the program's decimal
// separator; the arrows and Up/Down step the value; an optional range brings
// a typed value back into it when editing ends.

#include <QAbstractSpinBox>

#include <optional>
#include <string>

namespace tavro::ui {

class NumberSpin : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit NumberSpin(QWidget* parent = nullptr);

    void setDecimals(int decimals);
    // How a value is written ("0.####"); by default with all its decimals.
    void setDisplayFormat(std::string format) { format_ = std::move(format); }
    void setSingleStep(double step) { step_ = step; }
    // Without a range any value is accepted.
    void setRange(double min, double max);
    void clearRange() { ranged_ = false; }
    double maximum() const { return max_; }
    // Whether the edit may be left empty (otherwise empty reads 0).
    void setAllowEmpty(bool allow) { allowEmpty_ = allow; }

    // The value of the text (brought into the range); empty when none.
    std::optional<double> value() const;
    double valueOr(double fallback) const { return value().value_or(fallback); }
    void setValue(std::optional<double> v);
    void clearValue() { setValue(std::nullopt); }

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

signals:
    void valueEdited();

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::optional<double> parse(const QString& text) const;
    QString textOf(double v) const;
    double clamp(double v) const;

    int decimals_ = 4;
    std::string format_;
    double step_ = 1.0;
    bool ranged_ = false;
    double min_ = 0, max_ = 0;
    bool allowEmpty_ = true;
};

}  // namespace tavro::ui
