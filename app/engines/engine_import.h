// Engine import ("pickEngine"): the open panel, the checks of the chosen
// file, the UCI probe and the approval, ending in one reply to
// "receiveNativeOpenResult". The handler and the probe are declared here, with
// the checks of the chosen file so that tests reach them.
#pragma once

#include "app/engines/engines_context.h"

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

inline constexpr const char* EngineImportDefaultTitle = "Importer un moteur d’échecs UCI";
inline constexpr const char* EngineImportPanelMessage = "Choisis le fichier exécutable du moteur compatible UCI.";
inline constexpr const char* EngineImportCancelledText = "Sélection annulée.";
inline constexpr const char* EngineNotExecutableText = "Le fichier choisi n’est pas exécutable.";
// Why an engine that someone else could change or replace is refused.
inline constexpr const char* EngineGroupWritableText = "Le fichier choisi est modifiable par les membres de son groupe.";
inline constexpr const char* EngineWorldWritableText = "Le fichier choisi est modifiable par tous les utilisateurs.";
inline constexpr const char* EngineOpenFolderText =
    "Le dossier du fichier choisi est modifiable par tous les utilisateurs : un autre fichier pourrait prendre sa place.";
inline constexpr const char* EngineFolderUnknownPrefix = "Le dossier du fichier choisi ne peut pas être examiné : ";
inline constexpr const char* EngineNotAProgramText = "Le fichier choisi n’est pas un programme pour cet ordinateur.";
inline constexpr const char* EngineApprovalFailedPrefix = "Impossible d’enregistrer ce moteur : ";
inline constexpr const char* EngineImportAbandonedText = "Import annulé : autorisation macOS requise.";

// Why someone other than its owner could change the file or put another in
// its place, and so change the program we approve: its group or other users
// may write it (its own permission bits, after symbolic links), or other
// users may write the folder that holds it (the folder of its normalised
// path, the one approved) and that folder is not sticky, or that folder
// cannot be examined. Empty when nobody else could.
std::string othersCanReplaceText(const std::filesystem::path& file);

// Whether the file is a program for this computer: an ELF executable or
// shared object of this machine's class, byte order and architecture, or a
// script that starts with "#!".
bool isProgramForThisComputer(const std::filesystem::path& file);

// The bridge action "pickEngine": the open panel one turn later, then the
// checks, the probe and the approval of the chosen file.
void handlePickEngine(EnginesContext self, const nlohmann::json& body, const WebViewRef& requester);

// The probe, made at its first use with engines.probeDeadline.
UciProber& uciProber(EnginesContext self);
// Probes `executable`; the result comes back on the main queue while the
// application lives.
void probeUciEngineInBackground(EnginesContext self, const std::filesystem::path& executable,
                                std::function<void(EnginesContext, const UciProbeResult&)> completion);

} // namespace tavomac
