/*
 * Prepares and runs the cow electrolyte balance. PresetBalanceChoice fills the choice from the
 * nutrients assigned to key codes, and MissingElements lists the chosen elements that do not
 * exist. ProceedBalance reports those, or asks before a new balance nutrient is created, and then
 * has Tdm compute the balance and report the end.
 */
#include "windows/rules/ElectrolyteBalance.h"

#include "platform/Prompts.h"
#include "storage/Tdmqvv.h"

namespace tavro {

BalanceChoice PresetBalanceChoice(Tdm& tdm)
{
    BalanceChoice c;
    c.Sodio = tdm.KeyNutrientId(10);
    c.Potasio = tdm.KeyNutrientId(9);
    c.Cloro = tdm.KeyNutrientId(11);
    c.Azufre = tdm.KeyNutrientId(13);
    c.BE = tdm.KeyNutrientId(12);
    return c;
}

std::vector<std::string> MissingElements(Tdm& tdm, const BalanceChoice& choice)
{
    struct Element {
        const std::optional<std::int32_t>& code;
        const char* line;
    };
    const Element elements[] = {
        {choice.Azufre, "Nutriente AZUFRE no encontrado"},
        {choice.Sodio, "Nutriente SODIO no encontrado"},
        {choice.Potasio, "Nutriente POTASIO no encontrado"},
        {choice.Cloro, "Nutriente CLORO no encontrado"},
    };
    std::vector<std::string> missing;
    for (const Element& e : elements)
        if (!e.code || *e.code == 0 || !tdm.NutrientExists(*e.code)) missing.push_back(e.line);
    return missing;
}

std::optional<std::int32_t> ProceedBalance(Tdm& tdm, const BalanceChoice& choice)
{
    const std::vector<std::string> missing = MissingElements(tdm, choice);
    if (!missing.empty()) {
        std::string text;
        for (const std::string& line : missing) text += (text.empty() ? "" : "\n") + line;
        prompts().message(text, "", MessageKind::Error, mbOK);
        return std::nullopt;
    }
    std::int32_t target = 0;
    // An existing BE nutrient becomes the target. Otherwise the target stays 0, and the user is
    // asked first unless NuevoNutriente is already set.
    if (choice.BE && *choice.BE != 0) {
        target = *choice.BE;
    } else if (!choice.NuevoNutriente &&
               prompts().message("Se creará un nuevo nutriente para BALANCE ELECTROLITICO", "",
                                 MessageKind::Confirmation, mbYes | mbNo) != DialogResult::Yes) {
        return std::nullopt;
    }
    // All four elements are set at this point, since MissingElements would have listed any unset
    // one. A target of 0 asks for a new nutrient, and the call's answer is returned as the balance
    // nutrient.
    target = tdm.AddCowElectrolyteBalance(*choice.Sodio, *choice.Potasio, *choice.Cloro, *choice.Azufre, target);
    DataChanged = true;
    prompts().message("Proceso terminado. Se mostrarán los valores hallados...", "", MessageKind::Information, mbOK);
    return target;
}

}  // namespace tavro
