#pragma once
// The definition of a work database: its title, author and comment, the price
// and dry-matter nutrients, the default group, the basis of its values and the
// schema version.  Stored as the profile file "DB.def" beside the tables.

#include "platform/format/Money.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tavro {

struct DBDefinition {
    std::string Nombre;       // title; at most 50 characters
    std::string Autor;        // creator; at most 50 characters
    std::string Comentario;   // at most 50 characters
    std::int32_t Precio = 0;      // default price nutrient
    std::int32_t MS = 0;          // dry-matter nutrient
    std::int32_t Categoria = 0;   // default group
    bool EnBaseFresca = false;    // false: values on fresh basis; true: on dry basis
    bool UsarMS = false;          // formulate on dry matter
    Money Ver;                    // schema version, 1110.04 is 11100400

    bool operator==(const DBDefinition&) const = default;
};

// The definition of the open work database.
extern DBDefinition DBDef;

inline constexpr std::size_t DefinitionTextLength = 50;
inline constexpr Money SchemaVersion01 = Money::fromRaw(11100100);
inline constexpr Money SchemaVersion02 = Money::fromRaw(11100200);
inline constexpr Money SchemaVersion03 = Money::fromRaw(11100300);
inline constexpr Money CurrentSchemaVersion = Money::fromRaw(11100400);

inline constexpr const char* DefinitionFileName = "DB.def";

// Number and date spelling of the user's locale, with which "DB.def" is written.
struct DefinitionLocale {
    char decimalSeparator = '.';
    std::string shortDateFormat = "dd/MM/yyyy";   // a QDate pattern
    static DefinitionLocale system();
};

// Upgrade steps that an accepted version needs.
struct UpgradeSteps {
    bool step1 = false;   // result columns of MMI, RIn, RNu
    bool step2 = false;   // index CatNom on LR
    bool step3 = false;   // columns Ultima and Valor of LR, index CatNom on MM
    bool operator==(const UpgradeSteps&) const = default;
};

class UnknownVersionError : public std::runtime_error {
public:
    UnknownVersionError() : std::runtime_error("El archivo QVV es de una versión no reconocida.") {}
};

// Reads folder/"DB.def"; a missing file, section or key gives the defaults.
// The version reads with the locale's separator and, when that gives 0, with
// the other one, so a file from either kind of locale reads alike.
DBDefinition ReadDefinition(const std::string& folder,
                            const DefinitionLocale& locale = DefinitionLocale::system());

// Accepts 1110.01 to 1110.04 and says which upgrade steps are due; throws
// UnknownVersionError for any other version.
UpgradeSteps CheckVersion(const DBDefinition& definition);

// Writes the definition into folder/"DB.def", keeping every other line of the
// file.  Throws IniError when the file cannot be written.
void WriteDefinition(const std::string& folder, const DBDefinition& definition,
                     const DefinitionLocale& locale = DefinitionLocale::system());

// Writes the definition of a new, empty database made for the work file
// fileName by the given user: the file's name as title, a dated comment, the
// current version and zeros elsewhere.
void WriteNewDefinition(const std::string& folder, const std::string& fileName,
                        const std::string& author,
                        const DefinitionLocale& locale = DefinitionLocale::system());

// The version as written in the file: two decimals and the given separator.
std::string FormatSchemaVersion(Money version, char decimalSeparator);

}  // namespace tavro
