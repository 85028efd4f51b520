#pragma once
// The small dairy catalogue that the engine's, the formulation window's and
// the mix windows' tests solve on: six nutrients (price, dry matter,
// protein, energy, calcium, phosphorus; their display order is not their
// codes' order), silage, hay and ground corn with a value of each, and salt,
// without values, where a suite wants an ingredient the solve cannot use.
// The suites add their own groups and memberships around it.

#include <string>

namespace tavro::test::dairy {

enum : int { nPrice = 1, nDryMatter = 2, nProtein = 3, nEnergy = 4, nCalcium = 5, nPhosphorus = 6 };
enum : int { iSilage = 1, iHay = 2, iCorn = 3, iSalt = 4 };

// Writes the nutrients, the ingredients and their values through sql(statement).
template <class Sql>
void seedNutrientsAndIngredients(Sql&& sql, bool withSalt)
{
    sql("INSERT INTO Nut (Codigo, Nombre, Unidad, Tipo, Orden) VALUES "
        "(1, 'Precio', '$/Kg', 1, 5), (2, 'Materia seca', '%', 2, 4), (3, 'Proteína cruda', '%', 0, 1), "
        "(4, 'Energía neta', 'Mcal/Kg', 3, 2), (5, 'Calcio', '%', 0, 3), (6, 'Fósforo', '%', 0, 6)");
    sql(std::string("INSERT INTO Ins (Codigo, Nombre, Redondeo, ItId) VALUES "
                    "(1, 'Ensilaje de maíz', '-4', 1), (2, 'Heno de alfalfa', '-4', 1), (3, 'Maíz molido', '-4', 3)") +
        (withSalt ? ", (4, 'Sal común', '-4', 3)" : ""));
    // Price, dry matter, protein, energy, calcium, phosphorus.
    const double values[3][6] = {
        {2.0, 50, 20, 1.5, 0.25, 0.2},
        {3.0, 100, 10, 1.2, 1.4, 0.25},
        {1.5, 88, 12, 2.0, 0.03, 0.3},
    };
    for (int i = 0; i < 3; ++i)
        for (int n = 0; n < 6; ++n)
            sql("INSERT INTO Val (Ins, Nut, Valor) VALUES (" + std::to_string(i + 1) + ", " + std::to_string(n + 1) +
                ", " + std::to_string(values[i][n]) + ")");
}

}  // namespace tavro::test::dairy
