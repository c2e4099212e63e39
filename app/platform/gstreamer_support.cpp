/*
 * Helpers shared by the GStreamer audio code: starting the library once, reading the text of bus
 * error messages and building pipelines from launch descriptions. Each reports failure as text.
 */
#include "app/platform/gstreamer_support.h"

#include <mutex>

namespace tavomac::platform {

bool ensureGStreamer(std::string& error) {
    static std::once_flag once;
    static bool ready = false;
    static std::string failure;
    // The outcome and its text are cached, so every later call gets the same result without
    // retrying.
    std::call_once(once, [] {
        GError* initError = nullptr;
        ready = gst_init_check(nullptr, nullptr, &initError);
        if (!ready) failure = initError != nullptr ? initError->message : "GStreamer cannot start";
        g_clear_error(&initError);
    });
    if (!ready) error = failure;
    return ready;
}

std::string gstreamerErrorText(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    std::string text = error != nullptr && error->message != nullptr ? error->message : "audio error";
    g_clear_error(&error);
    g_free(debug);
    return text;
}

GstElement* parseGStreamerPipeline(const std::string& description, const char* fallback, std::string& error) {
    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &parseError);
    // gst_parse_launch can return an element together with an error; any error counts as failure,
    // and the element is released.
    if (parseError != nullptr || pipeline == nullptr) {
        error = parseError != nullptr && parseError->message != nullptr ? parseError->message : fallback;
        g_clear_error(&parseError);
        if (pipeline != nullptr) gst_object_unref(pipeline);
        return nullptr;
    }
    return pipeline;
}

} // namespace tavomac::platform
