#pragma once
// The reports module: what the printed reports are run with.  The reports
// themselves come with their own windows; the start-up creates the module
// and the actions module passes it the user, the database title and the
// report folder.

#include <string>

namespace tavro {

class TdmRep {
public:
    std::string ReportUser;       // "Usuario" of the report projects
    std::string ReportDatabase;   // "DB": the title of "DB.def", possibly empty
    std::string ReportFolder;     // where the report projects lie
};

extern TdmRep* dmRep;

}  // namespace tavro
