/*
 * Provides a scripted HTTP client for tests. `send` and `download` queue each request with its
 * completion. The test inspects the queues and answers the oldest entry first. One mutex guards
 * all four lists: the sent history, the pending requests, the download history and the pending
 * downloads.
 */
#include "app/platform/http_client.h"

#include <fstream>
#include <stdexcept>

namespace tavomac::platform {

void ScriptedHttpClient::send(const HttpRequest& request, HttpCompletion completion) {
    std::lock_guard lock(mutex_);
    // `sent_` keeps every request, including answered ones; `pending_` holds only those still
    // unanswered.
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
    // An empty queue throws here, whereas `answerNext` returns false instead.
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
    // The completion runs after the lock is released, so it can send again or query this client
    // without deadlocking on the non-recursive mutex.
    if (next.completion) next.completion(response);
    return true;
}

void ScriptedHttpClient::download(const HttpDownloadRequest& request, HttpDownloadCompletion completion) {
    std::lock_guard lock(mutex_);
    downloads_.push_back(request);
    pendingDownloads_.push_back(PendingDownload{request, std::move(completion)});
}

std::vector<HttpDownloadRequest> ScriptedHttpClient::downloads() const {
    std::lock_guard lock(mutex_);
    return downloads_;
}

std::size_t ScriptedHttpClient::pendingDownloadCount() const {
    std::lock_guard lock(mutex_);
    return pendingDownloads_.size();
}

bool ScriptedHttpClient::answerNextDownload(HttpDownloadResponse response, const std::string& body) {
    PendingDownload next;
    {
        std::lock_guard lock(mutex_);
        if (pendingDownloads_.empty()) return false;
        next = std::move(pendingDownloads_.front());
        pendingDownloads_.pop_front();
    }
    // Writes the body to the requested file, truncating anything already there, before the
    // completion sees it.
    std::ofstream out(next.request.destination, std::ios::binary | std::ios::trunc);
    out << body;
    out.close();
    // Whatever byte count the test passed in is replaced by the body's actual size.
    response.bytes = body.size();
    if (next.completion) next.completion(response);
    return true;
}

} // namespace tavomac::platform
