/*
 * Implements the headless window as plain fields that each call changes, without a lock; the work
 * it schedules runs on the main queue and touches the same fields. When an autosave name is set,
 * frame changes made through setFrame or resizeByUser persist to the optional SettingsStore
 * through savedFrameKey, savedFrameText and parseSavedFrame. Fades and full-screen toggles queue
 * their effects with a shared_ptr to the window, so it outlives the call. A generation counter
 * lets a newer alpha change supersede a pending fade. Once closed_ is set, several methods that
 * show, order or change the window's mode return early.
 */
#include "app/platform/headless_window.h"

#include "app/platform/headless_web_view.h"

#include "app/platform/application.h"
#include "app/platform/main_queue.h"
#include "app/platform/settings_store.h"
#include "app/platform/window_frames.h"

#include <algorithm>
#include <cmath>

namespace tavomac::platform {

// The private constructor requires new; shared ownership is needed for the shared_from_this calls
// in setContentWebView, animateAlphaValue and toggleFullScreen.
std::shared_ptr<HeadlessWindow> HeadlessWindow::create(MainQueue& mainQueue, Frame frame,
                                                       SettingsStore* frames) {
    return std::shared_ptr<HeadlessWindow>(new HeadlessWindow(mainQueue, frame, frames));
}

HeadlessWindow::HeadlessWindow(MainQueue& mainQueue, Frame frame, SettingsStore* frames)
    : mainQueue_(mainQueue), frames_(frames), frame_(frame) {}

std::shared_ptr<WindowDelegate> HeadlessWindow::delegate() const { return delegate_.lock(); }

void HeadlessWindow::setDelegate(std::weak_ptr<WindowDelegate> delegate) { delegate_ = std::move(delegate); }
void HeadlessWindow::setTitle(const std::string& title) { title_ = title; }
std::string HeadlessWindow::title() const { return title_; }
void HeadlessWindow::setContentWebView(std::shared_ptr<WebView> webView) {
    // The web view shows in this window from now on, and no longer in the
    // one before, as on the desktop.
    if (auto previous = std::dynamic_pointer_cast<HeadlessWebView>(webView_)) previous->setWindow({});
    webView_ = std::move(webView);
    if (auto shown = std::dynamic_pointer_cast<HeadlessWebView>(webView_))
        shown->setWindow(std::static_pointer_cast<Window>(shared_from_this()));
}
std::shared_ptr<WebView> HeadlessWindow::contentWebView() const { return webView_; }
Frame HeadlessWindow::frame() const { return frame_; }

void HeadlessWindow::setFrame(const Frame& frame) {
    // As AppKit's: the minimum size bounds the user's resizing, not the
    // frames the application sets.
    frame_ = frame;
    // Every application-set frame is saved at once while an autosave name is set.
    if (!autosaveName_.empty()) saveFrameUsingName(autosaveName_);
}

void HeadlessWindow::resizeByUser(double width, double height) {
    // For example, with a minimum of 400x300, resizeByUser(200, 500) gives 400x500.
    frame_.width = std::max(width, minWidth_);
    frame_.height = std::max(height, minHeight_);
    if (!autosaveName_.empty()) saveFrameUsingName(autosaveName_);
}

void HeadlessWindow::setMinSize(double width, double height) {
    minWidth_ = width;
    minHeight_ = height;
}

void HeadlessWindow::center() {
    // For example, on the 1440x900 screen a 801x600 frame moves to x = floor(639/2) = 319 and y =
    // 150. A frame wider than the screen gets a negative offset, and centering does not save the
    // frame.
    frame_.x = visibleFrame_.x + std::floor((visibleFrame_.width - frame_.width) / 2);
    frame_.y = visibleFrame_.y + std::floor((visibleFrame_.height - frame_.height) / 2);
}

bool HeadlessWindow::setFrameAutosaveName(const std::string& name) {
    autosaveName_ = name;
    // Restores a saved frame at once if one parses. The method returns true even when nothing was
    // restored, and an empty name turns saving off.
    if (!name.empty()) setFrameUsingName(name);
    return true;
}

std::string HeadlessWindow::frameAutosaveName() const { return autosaveName_; }

void HeadlessWindow::saveFrameUsingName(const std::string& name) {
    if (frames_ != nullptr && !name.empty()) frames_->setString(savedFrameKey(name), savedFrameText(frame_));
}

bool HeadlessWindow::setFrameUsingName(const std::string& name) {
    // Returns false, leaving the frame unchanged, when there is no store, no saved text, or text
    // that does not parse. The minimum size is not applied to a restored frame.
    if (frames_ == nullptr) return false;
    auto text = frames_->string(savedFrameKey(name));
    if (!text) return false;
    auto frame = parseSavedFrame(*text);
    if (!frame) return false;
    frame_ = *frame;
    return true;
}

double HeadlessWindow::alphaValue() const { return alpha_; }

void HeadlessWindow::setAlphaValue(double alpha) {
    // Bumping the generation makes any pending fade skip its alpha change; the clamp turns 1.5
    // into 1.0.
    ++fadeGeneration_;
    alpha_ = std::clamp(alpha, 0.0, 1.0);
}

void HeadlessWindow::animateAlphaValue(double alpha, double durationSeconds, std::function<void()> completion) {
    const int generation = ++fadeGeneration_;
    const double target = std::clamp(alpha, 0.0, 1.0);
    auto self = std::static_pointer_cast<HeadlessWindow>(shared_from_this());
    // The duration is rounded to milliseconds and negative values count as zero: 0.25 s gives 250
    // ms, and -1 gives 0.
    const auto delay = std::chrono::milliseconds(static_cast<long long>(std::llround(std::max(0.0, durationSeconds) * 1000)));
    mainQueue_.asyncAfter(delay, [self, generation, target, completion = std::move(completion)] {
        // A superseded fade leaves the alpha to the newer one but still completes.
        if (self->fadeGeneration_ == generation) self->alpha_ = target;
        if (completion) completion();
    });
}

void HeadlessWindow::setOpaque(bool opaque) { opaque_ = opaque; }
bool HeadlessWindow::isOpaque() const { return opaque_; }

void HeadlessWindow::makeKeyAndOrderFront() {
    if (closed_) return;
    visible_ = true;
    key_ = true;
    miniaturized_ = false;
}

void HeadlessWindow::orderFront() {
    if (closed_) return;
    visible_ = true;
}

void HeadlessWindow::orderOut() {
    visible_ = false;
    key_ = false;
}

void HeadlessWindow::orderBack() {
    if (closed_) return;
    ++orderBacks_;
    key_ = false;
}

// Miniaturizing hides the window without clearing visible_, so deminiaturize makes it visible
// again.
bool HeadlessWindow::isVisible() const { return visible_ && !miniaturized_; }
bool HeadlessWindow::isKeyWindow() const { return key_; }

void HeadlessWindow::miniaturize() {
    if (closed_) return;
    miniaturized_ = true;
    key_ = false;
}

void HeadlessWindow::deminiaturize() { miniaturized_ = false; }
bool HeadlessWindow::isMiniaturized() const { return miniaturized_; }

// Toggles between the saved frame and the screen's visible frame. Neither direction saves under
// the autosave name.
void HeadlessWindow::zoom() {
    if (unzoomedFrame_) {
        frame_ = *unzoomedFrame_;
        unzoomedFrame_.reset();
    } else {
        unzoomedFrame_ = frame_;
        frame_ = visibleFrame_;
    }
}

bool HeadlessWindow::isZoomed() const { return unzoomedFrame_.has_value(); }

void HeadlessWindow::toggleFullScreen() {
    if (closed_) return;
    fullScreen_ = !fullScreen_;
    // The state flips at once; each toggle queues its own delegate notification carrying the state
    // it set.
    const bool entered = fullScreen_;
    auto self = std::static_pointer_cast<HeadlessWindow>(shared_from_this());
    mainQueue_.async([self, entered] {
        if (auto d = self->delegate()) {
            if (entered)
                d->windowDidEnterFullScreen(*self);
            else
                d->windowDidExitFullScreen(*self);
        }
    });
}

bool HeadlessWindow::isFullScreen() const { return fullScreen_; }

void HeadlessWindow::performClose() {
    if (closed_) return;
    // The delegate may veto the close; without a delegate, the window closes.
    if (auto d = delegate(); d && !d->windowShouldClose(*this)) return;
    close();
}

void HeadlessWindow::close() {
    if (closed_) return;
    // The delegate is told before closed_ is set, so it still sees an open window. The earlier
    // check makes a second close silent.
    if (auto d = delegate()) d->windowWillClose(*this);
    closed_ = true;
    visible_ = false;
    key_ = false;
}

bool HeadlessWindow::isClosed() const { return closed_; }

bool HeadlessWindow::setContentImage(const ImageContent& content) {
    const auto size = pngImageSize(content.path);
    // An unreadable or zero-sized image also clears any image shown before.
    if (!size || size->width <= 0 || size->height <= 0) {
        image_.reset();
        return false;
    }
    image_ = content;
    return true;
}

} // namespace tavomac::platform
