// The state of screen captures: the screen-region picker that
// is running, if any. Main queue only.
#pragma once

#include <memory>

namespace tavomac {

class ScreenRegionPicker; // app/capture/region_picker.h

struct CaptureState {
    // The picker on screen; none when no region is being picked.
    std::shared_ptr<ScreenRegionPicker> screenPicker;
};

} // namespace tavomac
