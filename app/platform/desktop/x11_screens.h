// The screen service on X11 (see x11_screens.cpp). This header names no X11
// type, so the application's entry and the tests can hold the service.
#pragma once

#include "app/platform/screens.h"

#include <memory>

typedef struct _XDisplay Display;

namespace tavomac::platform {

class X11ScreenService final : public ScreenService {
public:
    X11ScreenService();
    ~X11ScreenService() override;

    std::vector<Screen> screens() override;
    std::optional<Point> mouseLocation() override;
    ScreenshotResult screenshot(std::uint32_t displayId, int pixelWidth, int pixelHeight) override;
    std::shared_ptr<ScreenOverlay> showOverlay(const Frame& frame, std::weak_ptr<ScreenOverlayEvents> events) override;

    // The service's own connection (opened at first use; nothing without X11).
    Display* display();
    // The root window's pixels at (x, y) in X coordinates.
    std::optional<RgbaImage> rootImage(int x, int y, int width, int height);
    void forgetOverlay(unsigned long window);

private:
    static int pollEvents(void* self);
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tavomac::platform
