// The desktop platform module's entry: the desktop services behind the
// interface the program loads at run time.
#include "app/platform/desktop/desktop_platform.h"
#include "app/platform/desktop/desktop_video.h"
#include "app/platform/desktop/x11_screens.h"
#include "app/platform/desktop_module.h"

namespace tavomac::platform {
namespace {

// The services in the order the program made them when it linked the
// desktop platform itself (the main queue first, so it goes last).
class DesktopServicesModule final : public DesktopPlatform {
public:
    MainQueue& mainQueue() override { return mainQueue_; }
    Dialogs& dialogs() override { return dialogs_; }
    Clipboard& clipboard() override { return clipboard_; }
    Opener& opener() override { return opener_; }
    FileDragService& fileDrags() override { return fileDrags_; }
    HtmlPdfRenderer& htmlPdfRenderer() override { return pdfRenderer_; }
    PdfPrinter& pdfPrinter() override { return printer_; }
    ScreenService& screens() override { return screens_; }

    std::unique_ptr<VideoPlayback> makeVideoPlayback(Log& log) override {
        return std::make_unique<DesktopVideoPlayback>(log);
    }

    std::unique_ptr<Application> makeApplication(const DesktopApplicationSettings& settings) override {
        return std::make_unique<DesktopApplication>(
            mainQueue_, DesktopApplication::Options{settings.applicationId, settings.frames, settings.singleInstance,
                                                    settings.openArguments});
    }

private:
    GlibMainQueue mainQueue_;
    DesktopDialogs dialogs_{mainQueue_};
    DesktopClipboard clipboard_;
    DesktopOpener opener_;
    DesktopFileDragService fileDrags_{mainQueue_};
    DesktopHtmlPdfRenderer pdfRenderer_{mainQueue_};
    DesktopPdfPrinter printer_{mainQueue_};
    X11ScreenService screens_;
};

} // namespace
} // namespace tavomac::platform

// Looked up by name (CreateDesktopPlatformSymbol) after dlopen; the only
// entry of the module.
extern "C" __attribute__((visibility("default"))) tavomac::platform::DesktopPlatform*
tavomac_create_desktop_platform(std::string& error) {
    if (!tavomac::platform::openDesktopDisplay(error)) return nullptr;
    return new tavomac::platform::DesktopServicesModule();
}

static_assert(std::is_same_v<decltype(&tavomac_create_desktop_platform),
                             tavomac::platform::CreateDesktopPlatformFunction>,
              "the module's entry has the type the program calls it with");
