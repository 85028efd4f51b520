/*
 * Maps an errno value to a fixed Spanish sentence for the user that does not depend on the process
 * locale; WholeFile.cpp passes each failure it reports through here. The texts are lower case
 * because they are read after a colon, as in the message IniFile::save builds from a
 * WholeFileError.
 */
#include "platform/format/SystemError.h"

#include <cerrno>

namespace tavro {

// Some codes share one text: ENFILE with EMFILE, ENOSYS with EOPNOTSUPP, the three lost-connection
// codes, and both unreachable codes. ENXIO and ENODEV have separate cases but give the same words.
std::string SystemErrorText(int error)
{
    switch (error) {
    case 0: return "sin error";
    case EPERM: return "operación no permitida";
    case ENOENT: return "no existe el archivo o la carpeta";
    case EINTR: return "operación interrumpida";
    case EIO: return "error de lectura o escritura en el disco";
    case ENXIO: return "no existe el dispositivo";
    case E2BIG: return "lista de argumentos demasiado larga";
    case EBADF: return "descriptor de archivo no válido";
    case EAGAIN: return "recurso no disponible por el momento";
    case ENOMEM: return "no hay memoria suficiente";
    case EACCES: return "permiso denegado";
    case EFAULT: return "dirección no válida";
    case EBUSY: return "el archivo o el dispositivo está en uso";
    case EEXIST: return "ya existe un archivo con ese nombre";
    case EXDEV: return "el destino está en otro disco";
    case ENODEV: return "no existe el dispositivo";
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case EISDIR: return "no es un archivo normal";
    case EINVAL: return "argumento no válido";
    case ENFILE:
    case EMFILE: return "hay demasiados archivos abiertos";
    case ETXTBSY: return "el archivo está en uso";
    case EFBIG: return "el archivo es demasiado grande";
    case ENOSPC: return "no queda espacio en el disco";
    case ESPIPE: return "el archivo no admite posicionamiento";
    case EROFS: return "el disco es de sólo lectura";
    case EMLINK: return "el archivo tiene demasiados nombres";
    case EPIPE: return "la comunicación se interrumpió";
    case ENAMETOOLONG: return "el nombre del archivo es demasiado largo";
    case ENOLCK: return "no se pudo bloquear el archivo";
    case ENOSYS:
    case EOPNOTSUPP: return "operación no admitida por el sistema de archivos";
    case ENOTEMPTY: return "la carpeta no está vacía";
    case ELOOP: return "es un enlace simbólico o hay demasiados enlaces encadenados";
    case EOVERFLOW: return "el valor es demasiado grande";
    case EDQUOT: return "se superó la cuota de disco del usuario";
    case ESTALE: return "el archivo remoto ya no está disponible";
    case ETIMEDOUT: return "se agotó el tiempo de espera";
    case ECONNREFUSED: return "la conexión fue rechazada";
    case ENOTCONN:
    case ECONNRESET:
    case ECONNABORTED: return "la conexión se interrumpió";
    case EHOSTUNREACH:
    case ENETUNREACH: return "no se puede llegar al equipo";
    // Any other value, negative ones included, keeps its number in the message so it can still be
    // told apart. For example, 9999 gives "error del sistema número 9999".
    default: return "error del sistema número " + std::to_string(error);
    }
}

}  // namespace tavro
