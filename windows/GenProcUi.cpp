#include "windows/GenProcUi.h"

namespace tavro {

void PlayClickSound()
{
    // Silent by design (see the header): the actions call it so that a
    // sound can be added in one place.
}

}  // namespace tavro
