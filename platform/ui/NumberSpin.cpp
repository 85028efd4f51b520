/*
 * Keeps the value only as the line edit's text. parse reads it with the program's decimal
 * separator, and textOf writes it through FormatFloat. value, setValue, stepping and fixup all
 * pass through clamp, which applies only after setRange. validate lets partial input through while
 * typing, and focusOutEvent rewrites the text to its fixed-up form.
 */
#include "platform/ui/NumberSpin.h"

#include "platform/format/FloatText.h"
#include "platform/format/FormatFloat.h"
#include "platform/format/FormatSettings.h"

#include <QFocusEvent>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace tavro::ui {

namespace {
QString separator() { return QString::fromStdString(defaultFormatSettings().decimalSeparator); }
}  // namespace

NumberSpin::NumberSpin(QWidget* parent) : QAbstractSpinBox(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setAccelerated(true);
    // Only user typing emits valueEdited here; setText from setValue does not raise textEdited.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { emit valueEdited(); });
}

void NumberSpin::setDecimals(int decimals) { decimals_ = std::clamp(decimals, 0, 4); }

void NumberSpin::setRange(double min, double max)
{
    ranged_ = true;
    min_ = min;
    max_ = std::max(min, max);
    // Brings the current text into the new range; empty or unreadable text is left as it is.
    if (const auto v = parse(text())) setValue(*v);
}

double NumberSpin::clamp(double v) const { return ranged_ ? std::clamp(v, min_, max_) : v; }

std::optional<double> NumberSpin::parse(const QString& text) const
{
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    t.replace(separator(), ".");
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString NumberSpin::textOf(double v) const
{
    const std::string format =
        !format_.empty() ? format_ : decimals_ == 0 ? "0" : "0." + std::string(std::size_t(decimals_), '0');
    return QString::fromStdString(FormatFloat(format, static_cast<long double>(v)));
}

std::optional<double> NumberSpin::value() const
{
    const auto v = parse(text());
    // Unreadable text is no value, or 0 pulled into the range when emptiness is not allowed.
    if (!v) return allowEmpty_ ? std::nullopt : std::optional<double>(clamp(0));
    return clamp(*v);
}

void NumberSpin::setValue(std::optional<double> v)
{
    if (!v && !allowEmpty_) v = 0;
    lineEdit()->setText(v ? textOf(clamp(*v)) : QString());
}

void NumberSpin::stepBy(int steps)
{
    // An empty edit steps from 0.
    const double v = value().value_or(0) + steps * step_;
    setValue(v);
    emit valueEdited();
}

QAbstractSpinBox::StepEnabled NumberSpin::stepEnabled() const
{
    StepEnabled e = StepUpEnabled | StepDownEnabled;
    if (ranged_) {
        const double v = value().value_or(0);
        if (v >= max_) e &= ~StepUpEnabled;
        if (v <= min_) e &= ~StepDownEnabled;
    }
    return e;
}

QValidator::State NumberSpin::validate(QString& input, int&) const
{
    const QString t = input.trimmed();
    // A lone sign or separator is a number still being typed, so it may stay.
    if (t.isEmpty() || t == "-" || t == separator() || t == "-" + separator()) return QValidator::Intermediate;
    if (!parse(t)) return QValidator::Invalid;
    const int point = t.indexOf(separator());
    // Too many digits after the separator are refused: with decimals 2 and separator ",", "1,234"
    // is Invalid.
    if (point >= 0 && t.size() - point - 1 > decimals_) return QValidator::Invalid;
    return QValidator::Acceptable;
}

void NumberSpin::fixup(QString& input) const
{
    auto v = parse(input);
    if (!v && !allowEmpty_) v = 0.0;
    input = v ? textOf(clamp(*v)) : QString();
}

void NumberSpin::focusOutEvent(QFocusEvent* event)
{
    // The range applies once the user leaves the edit, as a spin edit does.
    QString t = text();
    fixup(t);
    if (t != text()) lineEdit()->setText(t);
    QAbstractSpinBox::focusOutEvent(event);
}

}  // namespace tavro::ui
