// Errors that the application makes itself: a domain, a small code and a
// French description (only the description reaches the page).
#pragma once

#include <string>

namespace tavomac {

struct AppError {
    std::string domain;
    int code = 0;
    std::string description;
};

// The settings folder cannot be found (domain "TavoMac", code 1).
inline AppError settingsFolderError() {
    return AppError{"TavoMac", 1, "Dossier de réglages introuvable."};
}

} // namespace tavomac
