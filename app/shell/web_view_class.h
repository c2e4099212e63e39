// What every web view of the application adds to the platform's web view:
// dropped game-database archives are registered for the page (which still
// gets every drop through its own drop handling), and the context menu loses
// its reload commands and the separators they would leave dangling.
#pragma once

#include "app/platform/web_view.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavomac {

class AppDelegate;

// The page's registry of dropped archives: file name -> full path.
inline constexpr const char* DroppedFilePathsGlobal = "window.__TAVO_NATIVE_DROPPED_FILE_PATHS__";

// Registers the dropped files whose extension is "tvb" (any letter case) in
// the web view's page, under their file name; a later file of the same name
// replaces an earlier one. Existing members of the registry stay. Does
// nothing when the delegate or the web view is gone, or no archive was
// dropped.
void injectDroppedFilePaths(const std::vector<std::string>& paths, const std::weak_ptr<AppDelegate>& delegate,
                            const std::weak_ptr<platform::WebView>& webView);

// A reload command: its action contains "reload" (any letter case), or its
// title, folded for case and accents under French rules and trimmed, is
// "recharger" or "reload", or starts with "recharger " or "reload ".
bool isReloadMenuItem(const platform::ContextMenuItem& item);

// Removes the reload commands (and, recursively, submenus left with nothing
// but separators), separators at either end and repeated separators.
void pruneContextMenu(std::vector<platform::ContextMenuItem>& menu);

// The menu the web view shows: the pruned menu, or none at all when nothing
// but separators is left.
std::optional<std::vector<platform::ContextMenuItem>> contextMenuForItems(
    const std::vector<platform::ContextMenuItem>& items);

} // namespace tavomac
