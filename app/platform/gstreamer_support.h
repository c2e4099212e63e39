// What the GStreamer players and recorders share (platform files only).
#pragma once

#include <string>

#include <gst/gst.h>

namespace tavomac::platform {

// GStreamer is set up once per process, on first use; false with the reason
// in `error` when it cannot start.
bool ensureGStreamer(std::string& error);

// The text of an error message of a pipeline's bus.
std::string gstreamerErrorText(GstMessage* message);

} // namespace tavomac::platform
