// Which web view asked what: the request identifiers of requests whose
// answer is still to come, each with a weak reference to the web view that
// sent it. Lookups take constant time, and the table is bounded: a page that
// never waits for its answers cannot make it grow without end, the oldest
// entries make room for new ones.
#pragma once

#include "app/platform/web_view.h"

#include <cstddef>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace tavomac {

// One weak reference to the web view that sent a request, with the request's
// action for the reply path's log lines.
struct WeakWebViewBox {
    std::weak_ptr<platform::WebView> value;
    std::string action{};
};

class RequestTargets {
public:
    static constexpr std::size_t Capacity = 1024;

    // Registers `requestId` (replacing an entry of the same identifier, which
    // then counts as the newest). When the table is full the oldest entry
    // goes; its identifier is returned.
    std::optional<std::string> remember(const std::string& requestId, WeakWebViewBox box);
    // Removes the entry and returns it, if there was one.
    std::optional<WeakWebViewBox> take(const std::string& requestId);
    void forget(const std::string& requestId) { (void)take(requestId); }

    std::size_t count(const std::string& requestId) const { return entries_.count(requestId); }
    const WeakWebViewBox& at(const std::string& requestId) const { return entries_.at(requestId).box; }
    // The entry of `requestId`, left in place; nullptr when there is none.
    const WeakWebViewBox* find(const std::string& requestId) const {
        auto it = entries_.find(requestId);
        return it == entries_.end() ? nullptr : &it->second.box;
    }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    struct Entry {
        WeakWebViewBox box;
        std::list<std::string>::iterator position; // in order_
    };
    std::list<std::string> order_; // oldest first
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace tavomac
