// Dragging files out of a web view (the dragging session with file promises
// of the original platform). The application offers items, each a file that
// the destination receives under a given name; the service asks the
// application's writer for each file when it is needed and tells the
// application once when the session ends.
#pragma once

#include "app/platform/window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavomac::platform {

class WebView;

// A point in a web view's coordinates.
struct DragPoint {
    double x = 0, y = 0;
    bool operator==(const DragPoint&) const = default;
};

// One dragged file: the promise's user information and the item's frame (its
// icon) in the web view's coordinates.
struct FileDragItem {
    std::string sourcePath; // the file to hand over
    std::string fileName;   // the name the destination gets
    Frame frame;
};

// Writes the promised file of `item` to `destination` and calls `completion`
// with the empty text on success, else the error's description. May run on
// any thread.
using PromisedFileWriter = std::function<void(const FileDragItem& item, const std::string& destination,
                                              std::function<void(const std::string& error)> completion)>;

class FileDragService {
public:
    virtual ~FileDragService() = default;
    // Where the primary button is pressed or dragged in `webView`: nothing
    // when the current event is neither (no drag may start then).
    virtual std::optional<DragPoint> primaryButtonLocation(WebView& webView) = 0;
    // Starts a session in `webView` with `items`; `ended` runs once on the
    // main queue when the session ends, dropped or refused. False when no
    // session could start (`ended` is then never called).
    virtual bool beginFileDrag(WebView& webView, std::vector<FileDragItem> items, PromisedFileWriter writer,
                               std::function<void()> ended) = 0;
};

// The headless service: the test says where the button is down, reads the
// sessions started, asks for promised files and ends sessions.
class HeadlessFileDragService final : public FileDragService {
public:
    struct Session {
        std::weak_ptr<WebView> webView;
        std::vector<FileDragItem> items;
        PromisedFileWriter writer;
        std::function<void()> ended;
        bool finished = false;
    };

    std::optional<DragPoint> primaryButtonLocation(WebView& webView) override;
    bool beginFileDrag(WebView& webView, std::vector<FileDragItem> items, PromisedFileWriter writer,
                       std::function<void()> ended) override;

    // The current event: a primary-button press or drag at `location`, or
    // (nothing) any other event.
    std::optional<DragPoint> primaryButtonDownAt;
    const std::vector<Session>& sessions() const { return sessions_; }
    // The destination asks for item `item` of session `session`: blocks until
    // the writer completes and returns its error text ("" on success).
    std::string requestPromisedFile(std::size_t session, std::size_t item, const std::string& destination);
    // The session ends (a drop or a refusal); a second end does nothing.
    void endSession(std::size_t session);

private:
    std::vector<Session> sessions_;
};

} // namespace tavomac::platform
