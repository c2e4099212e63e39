/*
 * Keeps the map and the age list in step: each entry stores the list node of its own identifier,
 * so a refresh moves that node to the back and a removal erases it from both containers, each in
 * constant time.
 */
#include "app/bridge/request_targets.h"

namespace tavomac {

std::optional<std::string> RequestTargets::remember(const std::string& requestId, WeakWebViewBox box) {
    if (auto it = entries_.find(requestId); it != entries_.end()) {
        it->second.box = std::move(box);
        // splice relinks the node rather than copying it, so the iterator stored in the entry
        // stays valid.
        order_.splice(order_.end(), order_, it->second.position);
        return std::nullopt;
    }
    std::optional<std::string> evicted;
    if (entries_.size() >= Capacity) {
        evicted = std::move(order_.front());
        order_.pop_front();
        entries_.erase(*evicted);
    }
    order_.push_back(requestId);
    entries_.emplace(requestId, Entry{std::move(box), std::prev(order_.end())});
    return evicted;
}

std::optional<WeakWebViewBox> RequestTargets::take(const std::string& requestId) {
    auto it = entries_.find(requestId);
    if (it == entries_.end()) return std::nullopt;
    WeakWebViewBox box = std::move(it->second.box);
    order_.erase(it->second.position);
    entries_.erase(it);
    return box;
}

} // namespace tavomac
