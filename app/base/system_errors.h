// The system's descriptions of its errors, in French: the C library's own
// French messages (the translations that Debian ships in libc-l10n), read
// from its message catalogue. Where the catalogue or the message is missing,
// a French sentence without the detail. The process's locale is neither read
// nor changed, so the texts are the same whatever the user's settings.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tavomac {

// Given when no French description of the error is to be had.
inline constexpr const char* SystemErrorFallbackText = "Le système a signalé une erreur.";

// The French description of an error number ("Aucun fichier ou dossier de ce
// type" for ENOENT).
std::string systemErrorDescription(int error);
// The same for an error of the standard library: the system's and the
// generic categories by their error number, any other the fallback text.
std::string systemErrorDescription(const std::error_code& error);

// ---- The message catalogue ----------------------------------------------------
// Where the C library's French messages are.
inline constexpr const char* FrenchLibcCatalogue = "/usr/share/locale/fr/LC_MESSAGES/libc.mo";
// The translation of `original` in `catalogue`, the bytes of a GNU message
// catalogue (a ".mo" file of either byte order); nothing when it holds no
// translation of it or is not such a catalogue.
std::optional<std::string> messageCatalogueTranslation(std::string_view catalogue, std::string_view original);

} // namespace tavomac
