// Updates of the built-in engine ("installEngineUpdate"): the request
// checks, the download streamed into a staging folder of its own, the size
// and digest checks, the UCI probe, and the installation with its manifest
// "engine-update.json" in the "engine-updates" folder of the application
// folder. The handler takes the engines' context (engines_context.h).
#pragma once

#include "app/engines/engines_context.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac {

inline constexpr const char* EngineUpdatesFolderName = "engine-updates";
inline constexpr const char* InstalledEngineFileName = "tavo-engine-apple-arm64";
inline constexpr const char* EngineUpdateManifestFileName = "engine-update.json";
// The largest manifest that is read (a longer one reads as none).
inline constexpr std::uint64_t MaximumEngineUpdateManifestBytes = 1u << 20;
inline constexpr const char* EngineUpdateStagingFileName = ".tavo-engine-update-staging";
// Each request's staging folder: this prefix and six characters of mkdtemp.
inline constexpr const char* EngineUpdateStagingFolderPrefix = ".tavo-engine-update-";
inline constexpr const char* EngineUpdateManifestFormat = "TavoMacEngineUpdateV1";
// The largest engine announced or downloaded: 200 MiB.
inline constexpr std::int64_t MaximumEngineUpdateBytes = 209715200;

// The failure texts of the update reply.
namespace EngineUpdateText {
inline constexpr const char* NotNewer = "Cette version du moteur est déjà installée ou plus ancienne.";
inline constexpr const char* BadDigest = "Empreinte SHA-256 du moteur invalide.";
inline constexpr const char* UntrustedAddress = "Adresse de téléchargement du moteur non autorisée.";
inline constexpr const char* AnnouncedTooLarge = "Le paquet moteur annoncé est trop volumineux.";
inline constexpr const char* DownloadFailed = "Le téléchargement du moteur a échoué.";
inline constexpr const char* DownloadedTooLarge = "Le moteur téléchargé est trop volumineux.";
inline constexpr const char* SizeMismatch = "La taille du moteur ne correspond pas au manifeste.";
inline constexpr const char* DigestMismatch =
    "Contrôle SHA-256 refusé : le moteur téléchargé ne correspond pas au manifeste.";
inline constexpr const char* NoUpdateFolder = "Dossier privé de mise à jour introuvable.";
inline constexpr const char* PreparationFailedPrefix = "Impossible de préparer le moteur : ";
inline constexpr const char* NotAnEnginePrefix = "Le fichier téléchargé ne répond pas comme moteur UCI. ";
inline constexpr const char* InstallationFailedPrefix = "Installation du moteur impossible : ";
} // namespace EngineUpdateText

// The maximal runs of decimal digits of `version`, each that reads as a
// 64-bit decimal integer (runs of other scripts' digits and too large
// numbers are skipped), in order: "0.10.141" gives 0, 10, 141.
std::vector<std::int64_t> versionComponents(std::string_view version);

// Whether `requested` is newer than `current`: at the first position where
// the component lists differ (a missing position counts as 0), the
// requested one is larger.
bool isNewerEngineVersion(std::string_view requested, std::string_view current);

// An "https" address whose host is `domain` or one of its subdomains; an
// empty domain trusts nothing.
bool isTrustedEngineDownloadURL(const std::string& address, const std::string& domain);

// The "engine-updates" folder of the application folder (not created), or
// nothing without an application folder.
std::optional<std::filesystem::path> engineUpdatesDirectoryURL();

// The manifest of the installed update: any JSON object; nothing for a
// missing or unreadable file or one that is not a JSON object.
std::optional<nlohmann::json> readEngineUpdateManifest();

// The installed engine while it matches its manifest: the manifest's
// "sha256" is 64 hexadecimal digits, the engine exists, may be executed and
// has that digest. Nothing otherwise (the built-in engine is then current).
std::optional<std::filesystem::path> installedEngineUpdateURL();

// The "version" of the valid installed update's manifest, as stored; the
// engines' state reads it through installedEngineUpdateManifestVersion.
std::optional<nlohmann::json> installedEngineUpdateManifestVersion();

// The installed update's version as stored (untrimmed) when it is a text
// that is not blank, else BuiltInEngineVersion.
std::string installedEngineVersion(const EnginesState& engines);

// The domain that download addresses must belong to: the build's setting,
// or the tests' configuration. Empty: nothing is trusted.
std::string engineUpdateDomain(const EnginesState& engines);

// The bridge action "installEngineUpdate": download, checks, probe and
// installation, ending in one reply to "receiveNativeUpdateResult".
void handleInstallEngineUpdate(EnginesContext self, const nlohmann::json& body);

} // namespace tavomac
