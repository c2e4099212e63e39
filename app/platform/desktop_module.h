// The desktop platform as the program sees it: a shared module
// (DesktopModuleFileName, beside the executable) that the program loads only
// when it opens windows, so that its command-line modes never load GTK,
// WebKitGTK or their libraries. This header names no toolkit type; the
// module's implementation lives in platform/desktop.
#pragma once

#include "app/platform/application.h"
#include "app/platform/clipboard.h"
#include "app/platform/dialogs.h"
#include "app/platform/file_drag.h"
#include "app/platform/html_printing.h"
#include "app/platform/main_queue.h"
#include "app/platform/opener.h"
#include "app/platform/screens.h"
#include "app/platform/video_player.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavomac::platform {

class Log;
class SettingsStore;

// The desktop application's settings (see DesktopApplication::Options).
struct DesktopApplicationSettings {
    std::string applicationId;
    SettingsStore* frames = nullptr;
    bool singleInstance = true;
    std::vector<std::string> openArguments{};
};

// The desktop services of one run, on the display the module opened. The
// objects it makes must go before it does.
class DesktopPlatform {
public:
    virtual ~DesktopPlatform() = default;
    virtual MainQueue& mainQueue() = 0;
    virtual Dialogs& dialogs() = 0;
    virtual Clipboard& clipboard() = 0;
    virtual Opener& opener() = 0;
    virtual FileDragService& fileDrags() = 0;
    virtual HtmlPdfRenderer& htmlPdfRenderer() = 0;
    virtual PdfPrinter& pdfPrinter() = 0;
    virtual ScreenService& screens() = 0;
    // Stream errors go to `log`, which must outlive the playback.
    virtual std::unique_ptr<VideoPlayback> makeVideoPlayback(Log& log) = 0;
    virtual std::unique_ptr<Application> makeApplication(const DesktopApplicationSettings& settings) = 0;
};

// The module's one entry, exported with C linkage under CreateDesktopPlatformSymbol:
// opens the display and makes the services. Null, with the reason in `error`,
// when there is no display.
using CreateDesktopPlatformFunction = DesktopPlatform* (*)(std::string& error);
inline constexpr const char* CreateDesktopPlatformSymbol = "tavomac_create_desktop_platform";
inline constexpr const char* DesktopModuleFileName = "tavomac_desktop.so";

// Where the program looks for the module: the folder of `executable`
// (never the working directory nor a search path from the environment).
std::optional<std::filesystem::path> desktopModulePath(const std::optional<std::filesystem::path>& executable);

// Loads the module at `module` (once per process; it stays loaded) and
// returns its entry. Null, with the reason in `error`, when the file is
// missing or is not the module.
CreateDesktopPlatformFunction loadDesktopModule(const std::filesystem::path& module, std::string& error);

} // namespace tavomac::platform
