#include "app/platform/application.h"

#include "app/platform/headless_main_queue.h"
#include "app/platform/headless_web_view.h"
#include "app/platform/headless_window.h"

#include <fstream>

namespace tavomac::platform {

HeadlessApplication::HeadlessApplication(HeadlessMainQueue& mainQueue, SettingsStore* frames)
    : mainQueue_(mainQueue), frames_(frames) {}

int HeadlessApplication::run() {
    if (!launched_) {
        launched_ = true;
        if (auto delegate = delegate_.lock()) delegate->applicationDidFinishLaunching();
    }
    while (!terminated_ && mainQueue_.runUntilIdle() > 0) {}
    return 0;
}

void HeadlessApplication::terminate() {
    if (terminated_) return;
    auto delegate = delegate_.lock();
    if (delegate && delegate->applicationShouldTerminate() == TerminateReply::Cancel) return;
    if (delegate) delegate->applicationWillTerminate();
    terminated_ = true;
}

void HeadlessApplication::openFiles(const std::vector<std::string>& paths) {
    if (auto delegate = delegate_.lock()) delegate->applicationOpenFiles(paths);
}

bool HeadlessApplication::setApplicationIconFromFile(const std::string& path) {
    // Headless: an image "loads" when the file can be opened and is not empty.
    std::ifstream in(path, std::ios::binary);
    if (!in || in.peek() == std::ifstream::traits_type::eof()) return false;
    iconPath_ = path;
    return true;
}

std::shared_ptr<Window> HeadlessApplication::createWindow(const Frame& frame) {
    auto window = HeadlessWindow::create(mainQueue_, frame, frames_);
    windows_.push_back(window);
    return window;
}

std::shared_ptr<WebView> HeadlessApplication::createWebView(const WebViewConfiguration& configuration) {
    auto webView = HeadlessWebView::create();
    webView->setDrawsBackground(!configuration.transparentBackground);
    webViews_.push_back(webView);
    configurations_.push_back(configuration);
    return webView;
}

} // namespace tavomac::platform
