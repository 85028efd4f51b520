#pragma once
// Fixtures of the grid tests: the application object the widgets need, a
// work database of nutrients, ingredients and values, and a recorder of the
// warnings Qt's model tester gives.

#include <QApplication>
#include <QtGlobal>

#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/DbTestSupport.h"
#include "platform/ui/GuardedApplication.h"

namespace tavro::ui::testing {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "grid_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new GuardedApplication(argc, argv);
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

// ingredients x nutrients rows of Val (Valor = Ins + Nut / 1000), with Nut
// and Ins named "Nutriente n" and "Insumo n".
inline void makeValues(const std::string& folder, int ingredients, int nutrients) {
    db::Database d;
    d.open(folder);
    d.createTable({"Nut",
                   {{"Codigo", db::FieldType::AutoInc}, {"Nombre", db::FieldType::Alpha, 25},
                    {"Unidad", db::FieldType::Alpha, 12}, {"Orden", db::FieldType::Long}},
                   {{"", {"Codigo"}, true}}});
    d.createTable({"Ins",
                   {{"Codigo", db::FieldType::AutoInc}, {"Nombre", db::FieldType::Alpha, 25}},
                   {{"", {"Codigo"}, true}}});
    d.createTable({"Val",
                   {{"Ins", db::FieldType::Long}, {"Nut", db::FieldType::Long}, {"Valor", db::FieldType::Number}},
                   {{"", {"Ins", "Nut"}, true}}});
    db::Params p;
    p["I"].setInteger(ingredients);
    p["N"].setInteger(nutrients);
    d.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :N) "
              "INSERT INTO Nut (Nombre, Unidad, Orden) SELECT 'Nutriente ' || i, '%', :N - i FROM n", p);
    d.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :I) "
              "INSERT INTO Ins (Nombre) SELECT 'Insumo ' || i FROM n", p);
    d.execute("INSERT INTO Val SELECT I.Codigo, N.Codigo, I.Codigo + N.Codigo / 1000.0 FROM Ins I, Nut N");
    d.close();
}

// Collects what QAbstractItemModelTester complains of (it warns, in this mode).
class ModelWarnings {
public:
    ModelWarnings() { previous_ = qInstallMessageHandler(&ModelWarnings::handle); }
    ~ModelWarnings() { qInstallMessageHandler(previous_); }
    static std::vector<std::string>& list() {
        static std::vector<std::string> l;
        return l;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg) list().push_back(text.toStdString());
    }
    QtMessageHandler previous_;
};

}  // namespace tavro::ui::testing
