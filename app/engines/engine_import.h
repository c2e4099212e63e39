// Engine import ("pickEngine"): the open panel, the checks of the chosen
// file, the UCI probe and the approval, ending in one reply to
// "receiveNativeOpenResult". The AppDelegate's operations are declared in
// app/shell/app_delegate.h; the checks are here so that tests reach them.
#pragma once

#include <filesystem>
#include <string>

namespace tavomac {

inline constexpr const char* EngineImportDefaultTitle = "Importer un moteur d’échecs UCI";
inline constexpr const char* EngineImportPanelMessage = "Choisis le fichier exécutable du moteur compatible UCI.";
inline constexpr const char* EngineImportCancelledText = "Sélection annulée.";
inline constexpr const char* EngineNotExecutableText = "Le fichier choisi n’est pas exécutable.";
inline constexpr const char* EngineWorldWritableText = "Le fichier choisi est modifiable par tous les utilisateurs.";
inline constexpr const char* EngineNotAProgramText = "Le fichier choisi n’est pas un programme pour cet ordinateur.";
inline constexpr const char* EngineApprovalFailedPrefix = "Impossible d’enregistrer ce moteur : ";
inline constexpr const char* EngineImportAbandonedText = "Import annulé : autorisation macOS requise.";

// Whether every user may write the file (its own permission bits, after
// symbolic links): anyone could then replace the program we approve.
bool isWorldWritable(const std::filesystem::path& file);

// Whether the file is a program for this computer: an ELF executable or
// shared object of this machine's class, byte order and architecture, or a
// script that starts with "#!".
bool isProgramForThisComputer(const std::filesystem::path& file);

} // namespace tavomac
