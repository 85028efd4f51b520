/*
 * Maps failures of tavro_peer_run_dir to Spanish messages that quote buf as the folder's path.
 */
#include "platform/ipc/RunDir.h"

#include "platform/format/SystemError.h"
#include "platform/ipc/peer.h"

#include <cerrno>
#include <cstring>

namespace tavro::ipc {

std::string runDir(std::string* error)
{
    char buf[256];
    if (tavro_peer_run_dir(buf, sizeof buf, 1) == 0)
        return buf;
    // errno is saved before building strings, since those could change it.
    const int e = errno;
    if (error) {
        const std::string where = buf;
        switch (e) {
        case ELOOP: *error = "La carpeta de comunicación " + where + " es un enlace simbólico."; break;
        case ENOTDIR: *error = "La ruta de comunicación " + where + " no es una carpeta."; break;
        case EPERM: *error = "La carpeta de comunicación " + where + " pertenece a otro usuario."; break;
        default:
            *error = "No se puede usar la carpeta de comunicación " + where + ": " + SystemErrorText(e);
        }
    }
    return {};
}

}  // namespace tavro::ipc
