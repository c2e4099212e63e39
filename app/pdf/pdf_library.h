// The interactive PDF library ("PDF vivants"): where imported documents live
// and how they are named, the sample documents of the resource folder with
// their roles, the records the page lists, the resolver of remembered paths,
// and the library and sample path tests that guard every file operation.
#pragma once

#include "app/pdf/pdf_context.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac {

namespace platform {
class RegularExpression;
}

// ---- Places and names ---------------------------------------------------------
inline constexpr const char* InteractivePdfLibraryFolderName = "PDF vivants";
// The library folder (only computed); nothing without a data folder.
std::optional<std::filesystem::path> interactivePdfLibraryFolder();
// <resources>/app/samples-brisa/pdf; nothing without a resource folder.
std::optional<std::filesystem::path> bundledSamplePdfFolder(PdfContext self);
// The part of a path that marks a sample of any copy of the application.
inline constexpr const char* BundledSamplePathMarker = "/Resources/app/samples-brisa/pdf/";

// The base of a library file name: the source name without its last
// extension, "/" and ":" replaced by "-", leading dots dropped (a name
// starting with a dot would be hidden from the listing). May be empty.
std::string libraryFileBase(std::string_view sourceName);
// base (or `defaultBase` when empty), "-", the UUID, ".pdf".
std::string libraryFileName(std::string_view sourceName, std::string_view defaultBase, std::string_view uuid);
// The pattern of the "-" + UUID ending of a library file's base name.
const platform::RegularExpression& librarySuffixPattern();

// ---- Roles of the samples -------------------------------------------------------
// The role that a title or file name gives, folded for case and accents
// with the French rules ("" when none).
std::string bundledRoleForTitle(std::string_view text);
// The role of the title (or, when that gives none, of the file name).
std::string bundledRoleForPdf(const std::filesystem::path& file, const std::optional<std::string>& title);

// ---- Records ------------------------------------------------------------------------
// The record of one library file; nothing for anything but a non-empty
// file with the extension pdf (any case).
std::optional<nlohmann::json> storedPdfEntry(const std::filesystem::path& file);
std::optional<nlohmann::json> bundledSamplePdfEntry(const std::filesystem::path& file);
// Every sample, by file name.
std::vector<nlohmann::json> listBundledSamplePdfs(PdfContext self);

// ---- Path tests ------------------------------------------------------------------------
// Whether `path` (standardised, links resolved) lies inside the library
// folder / the sample folder (standardised and resolved too).
bool isInsideInteractivePdfLibrary(const std::string& path);
bool isInsideBundledSamples(PdfContext self, const std::string& path);
// Whether the standardised folder of `path` is the library folder.
bool isDirectlyInInteractivePdfLibrary(const std::string& path);

// The file to use for a path the page remembered (an old sample path, or a
// library file replaced since); never fails.
std::string resolveStoredPdfURL(PdfContext self, const std::string& path,
                                const std::optional<std::string>& fileName);

// ---- The listing action ------------------------------------------------------------------
void handleListStoredInteractivePdfs(PdfContext self, const nlohmann::json& body);

} // namespace tavomac
