/*
 * Runs the application without a display. run drives the headless main queue until it is idle or a
 * terminate has been accepted. Created windows and web views are kept in lists, and images are
 * judged by reading their files directly.
 */
#include "app/platform/application.h"

#include "app/platform/headless_main_queue.h"
#include "app/platform/headless_web_view.h"
#include "app/platform/headless_window.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace tavomac::platform {

HeadlessApplication::HeadlessApplication(HeadlessMainQueue& mainQueue, SettingsStore* frames)
    : mainQueue_(mainQueue), frames_(frames), mainScreen_(HeadlessWindow::ScreenFrame) {}

int HeadlessApplication::run() {
    // The launch notification goes out only on the first run; later runs only drain the queue.
    if (!launched_) {
        launched_ = true;
        if (auto delegate = delegate_.lock()) delegate->applicationDidFinishLaunching();
    }
    // Each pass drains queued work; the loop ends when a pass reports zero or terminate has been
    // accepted.
    while (!terminated_ && mainQueue_.runUntilIdle() > 0) {}
    return exitStatus();
}

void HeadlessApplication::terminate() {
    if (terminated_) return;
    auto delegate = delegate_.lock();
    // A delegate that cancels keeps the application running, and it is asked again on a later
    // terminate.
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
    // A peek that hits the end of the file marks an empty file.
    if (!in || in.peek() == std::ifstream::traits_type::eof()) return false;
    iconPath_ = path;
    return true;
}

std::optional<PixelSize> pngImageSize(const std::string& path) {
    // The signature, then the first chunk, IHDR: its length, its name, and
    // width and height as 32-bit big-endian numbers.
    static constexpr unsigned char Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
    if (!std::equal(std::begin(Signature), std::end(Signature), header)) return std::nullopt;
    // The four bytes after the chunk length must be the chunk name IHDR.
    if (!std::equal(header + 12, header + 16, "IHDR")) return std::nullopt;
    auto number = [&](int offset) {
        std::uint32_t value = 0;
        // Big-endian: the bytes 00 00 01 00 give 256.
        for (int i = 0; i < 4; ++i) value = (value << 8) | header[offset + i];
        return value;
    };
    const std::uint32_t width = number(16), height = number(20);
    // Values above INT32_MAX are rejected, so the cast to int cannot turn negative.
    if (width > INT32_MAX || height > INT32_MAX) return std::nullopt;
    return PixelSize{static_cast<int>(width), static_cast<int>(height)};
}

std::optional<PixelSize> HeadlessApplication::imageSize(const std::string& path) {
    return pngImageSize(path);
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
    // Each configuration is stored at the same index as its web view.
    configurations_.push_back(configuration);
    return webView;
}

} // namespace tavomac::platform
