#pragma once
// Shortcuts in menus read as a Linux desktop writes them ("Ctrl+A"), also
// under Qt's Spanish texts, which would write "Control+A".

#include <QTranslator>

namespace tavro::ui {

// Answers only the modifier names of key sequences; every other text goes on
// to the translators installed before it.
class ShortcutNames final : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

// Installs one for the application (it owns it), after Qt's own texts.
void installShortcutNames();

}  // namespace tavro::ui
