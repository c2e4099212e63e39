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

// The pipeline of a gst-launch description; nothing, with the parser's text
// (or `fallback`) in `error`, when it cannot be built.
GstElement* parseGStreamerPipeline(const std::string& description, const char* fallback, std::string& error);

} // namespace tavomac::platform
