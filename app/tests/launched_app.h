// A headless application that launches as the real one does: a resource
// folder with the server script, the page and (optionally) the splash image,
// fake processes and scripted HTTP answers, all on the virtual clock.
#pragma once

#include "app/shell/local_server.h"
#include "app/tests/app_fixture.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace tavomac::testing {

// A file whose header says it is a PNG image of `width` × `height` pixels
// (enough for the headless image check).
inline void writePngHeader(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height) {
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    bytes += std::string("\0\0\0\x0d", 4) + "IHDR";
    for (std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
    bytes += std::string("\x08\x06\0\0\0", 5);
    writeText(file, bytes);
}

struct LaunchedApp {
    enum class Splash { Image, Missing };

    HeadlessApp app{HeadlessAppOptions{.standInServer = false}};
    std::filesystem::path root;

    explicit LaunchedApp(Splash splash = Splash::Image) {
        app.bundle.resources = app.home.root() / "Resources";
        root = *app.bundle.resources / LocalServerContract::ResourceFolderName;
        writeText(root / LocalServerContract::ServerScript, "// server\n");
        writeText(root / LocalServerContract::PageFile, "<html></html>\n");
        if (splash == Splash::Image) writePngHeader(splashImage(), 640, 400);
        app.application.setDelegate(app.delegate);
    }

    std::filesystem::path splashImage() const { return root / "assets" / "tavosela-startup-splash.png"; }
    AppDelegate& delegate() { return *app.delegate; }

    // The platform announces the launch; what is ready then has run.
    void launch() {
        app.delegate->applicationDidFinishLaunching();
        app.mainQueue.runUntilIdle();
    }
    // The server answers its first health request: the first page loads.
    void serverAnswers() {
        app.http.answerNext(platform::HttpResponse{200, {}, {}});
        app.mainQueue.runUntilIdle();
    }
    // Launch, healthy server, the first page finished loading.
    void launchAndLoad() {
        launch();
        serverAnswers();
        mainView()->finishNavigation();
    }

    std::shared_ptr<platform::HeadlessWindow> mainWindow() {
        return std::dynamic_pointer_cast<platform::HeadlessWindow>(app.delegate->window);
    }
    std::shared_ptr<platform::HeadlessWindow> splashWindow() {
        return std::dynamic_pointer_cast<platform::HeadlessWindow>(app.delegate->startupSplashWindow);
    }
    std::shared_ptr<platform::HeadlessWebView> mainView() {
        return std::dynamic_pointer_cast<platform::HeadlessWebView>(app.delegate->webView);
    }
    // How many scripts evaluated in the main page start with `prefix`.
    std::size_t evaluationsStartingWith(const std::string& prefix) {
        std::size_t count = 0;
        for (const auto& script : mainView()->evaluatedScripts())
            if (script.rfind(prefix, 0) == 0) ++count;
        return count;
    }
};

} // namespace tavomac::testing
