#include "app/platform/http_client.h"

#include <stdexcept>

namespace tavomac::platform {

void ScriptedHttpClient::send(const HttpRequest& request, HttpCompletion completion) {
    std::lock_guard lock(mutex_);
    sent_.push_back(request);
    pending_.push_back(Pending{request, std::move(completion)});
}

std::vector<HttpRequest> ScriptedHttpClient::requests() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

std::size_t ScriptedHttpClient::pendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

HttpRequest ScriptedHttpClient::nextPending() const {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) throw std::logic_error("no pending HTTP request");
    return pending_.front().request;
}

bool ScriptedHttpClient::answerNext(const HttpResponse& response) {
    Pending next;
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) return false;
        next = std::move(pending_.front());
        pending_.pop_front();
    }
    if (next.completion) next.completion(response);
    return true;
}

} // namespace tavomac::platform
