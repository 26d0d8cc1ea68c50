#pragma once
// Italian wording of the system errors a user can meet; the number for the rest.
#include <cerrno>
#include <string>

namespace quadrigo {

inline std::string systemErrorText(int error) {
    switch (error) {
    case ENOENT: return "il file non esiste";
    case EACCES:
    case EPERM: return "permesso negato";
    case ENOSPC: return "disco pieno";
    case EDQUOT: return "spazio disco esaurito";
    case EFBIG: return "file troppo grande";
    case EISDIR: return "è una cartella";
    case ENOTDIR: return "il percorso non è una cartella";
    case EROFS: return "disco in sola lettura";
    case EIO: return "errore di lettura o scrittura sul disco";
    default: return "errore di sistema " + std::to_string(error);
    }
}

}  // namespace quadrigo
