// The solution report belongs to the report module, which replaces this file; the
// engine itself writes no report text.

#include "engine/TMixObject.h"

namespace tavro {

void TMixObject::ReportSolution()
{
}

}  // namespace tavro
