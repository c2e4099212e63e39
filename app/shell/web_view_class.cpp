#include "app/shell/web_view_class.h"

#include "app/base/text_compare.h"
#include "app/shell/app_delegate.h"
#include "app/base/platform_json.h"
#include "app/base/text.h"

#include <algorithm>
#include <filesystem>

namespace tavomac {

namespace {

constexpr const char* ArchiveExtension = ".tvb";
// Titles are compared the way a French-speaking user reads them.
constexpr const char* TitleLocale = "fr_FR";

bool onlySeparators(const std::vector<platform::ContextMenuItem>& menu) {
    return std::all_of(menu.begin(), menu.end(), [](const auto& item) { return item.separator; });
}

bool titleIsReload(const std::string& title) {
    const std::string folded =
        lowercased(trimWhitespaceAndNewlines(foldedCaseAndDiacritics(title, TitleLocale)));
    return folded == "recharger" || folded == "reload" || folded.starts_with("recharger ") ||
           folded.starts_with("reload ");
}

} // namespace

void injectDroppedFilePaths(const std::vector<std::string>& paths, const std::weak_ptr<AppDelegate>& delegate,
                            const std::weak_ptr<platform::WebView>& webView) {
    auto self = delegate.lock();
    auto view = webView.lock();
    if (!self || !view) return;
    nlohmann::json archives = nlohmann::json::object();
    for (const auto& path : paths) {
        const std::filesystem::path file(path);
        if (lowercased(file.extension().string()) != ArchiveExtension) continue;
        archives[file.filename().string()] = path; // a later file of the same name wins
    }
    if (archives.empty()) return;
    auto json = compactJson(archives);
    if (!json) return; // a name or path that is not UTF-8: nothing is sent
    view->evaluateJavaScript(std::string(DroppedFilePathsGlobal) + " = Object.assign(\n  " + DroppedFilePathsGlobal +
                             " || {},\n  " + *json + "\n);");
}

bool isReloadMenuItem(const platform::ContextMenuItem& item) {
    if (lowercased(item.action).find("reload") != std::string::npos) return true;
    return titleIsReload(item.title);
}

void pruneContextMenu(std::vector<platform::ContextMenuItem>& menu) {
    // First the removals, from the last item to the first so that erasing
    // never skips one: reload commands, and submenus that pruning leaves with
    // nothing but separators.
    for (std::size_t i = menu.size(); i-- > 0;) {
        auto& item = menu[i];
        bool remove = false;
        if (item.hasSubmenu) {
            pruneContextMenu(item.submenu);
            remove = onlySeparators(item.submenu) || isReloadMenuItem(item);
        } else {
            remove = isReloadMenuItem(item);
        }
        if (remove) menu.erase(menu.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Then the separators the removals left behind: none at either end.
    while (!menu.empty() && menu.front().separator) menu.erase(menu.begin());
    while (!menu.empty() && menu.back().separator) menu.pop_back();
    // Runs of separators shrink to one.
    std::vector<platform::ContextMenuItem> kept;
    kept.reserve(menu.size());
    for (auto& item : menu) {
        if (item.separator && !kept.empty() && kept.back().separator) continue;
        kept.push_back(std::move(item));
    }
    menu = std::move(kept);
}

std::optional<std::vector<platform::ContextMenuItem>> contextMenuForItems(
    const std::vector<platform::ContextMenuItem>& items) {
    auto menu = items;
    pruneContextMenu(menu);
    if (onlySeparators(menu)) return std::nullopt;
    return menu;
}

} // namespace tavomac
