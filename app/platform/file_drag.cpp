/*
 * Records file-drag sessions in memory for tests. beginFileDrag appends a session,
 * requestPromisedFile runs that session's writer and waits for it, and endSession finishes the
 * session. Sessions are addressed by their index in start order.
 */
#include "app/platform/file_drag.h"

#include "app/platform/web_view.h"

#include <future>

namespace tavomac::platform {

std::optional<DragPoint> HeadlessFileDragService::primaryButtonLocation(WebView&) {
    return primaryButtonDownAt;
}

bool HeadlessFileDragService::beginFileDrag(WebView& webView, std::vector<FileDragItem> items,
                                            PromisedFileWriter writer, std::function<void()> ended) {
    if (items.empty()) return false;
    // Only a weak reference to the web view is kept, so a recorded session never keeps the view
    // alive.
    sessions_.push_back(Session{webView.weak_from_this(), std::move(items), std::move(writer), std::move(ended), false});
    return true;
}

std::string HeadlessFileDragService::requestPromisedFile(std::size_t session, std::size_t item,
                                                         const std::string& destination) {
    if (session >= sessions_.size() || item >= sessions_[session].items.size()) return "no such promised file";
    // The promise is shared with the completion, so it stays valid if the writer finishes later on
    // another thread.
    auto done = std::make_shared<std::promise<std::string>>();
    auto answer = done->get_future();
    sessions_[session].writer(sessions_[session].items[item], destination,
                              [done](const std::string& error) { done->set_value(error); });
    return answer.get();
}

void HeadlessFileDragService::endSession(std::size_t session) {
    if (session >= sessions_.size() || sessions_[session].finished) return;
    sessions_[session].finished = true;
    if (sessions_[session].ended) sessions_[session].ended();
}

} // namespace tavomac::platform
