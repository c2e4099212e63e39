/*
 * Sends HTTP requests and downloads through libcurl's multi interface, on one worker thread per
 * client. send() and download() wrap each request in a Transfer and queue it under a mutex, and
 * the first request creates the multi handle and starts the worker. The worker takes the queued
 * transfers, checks their method and headers, and opens the download file. It then builds an easy
 * handle whose private pointer owns the Transfer and drives every transfer. finish() turns each
 * ended transfer into a response and calls its completion on the worker thread. Destroying the
 * client stops the worker and drops unfinished transfers without calling their completions.
 */
#include "app/platform/curl_http_client.h"

#include "app/base/system_errors.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

namespace tavomac::platform {

namespace {

// libcurl's global state is set up once per process and never torn down:
// other clients may still be running when one is destroyed.
void ensureCurlGlobalInit() {
    // call_once makes concurrent first requests from several clients initialize the library
    // exactly once.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Everything one request needs while libcurl runs it. It must live until finish(), because libcurl
// holds pointers into it: the POST body, both header lists, and the Transfer itself as write,
// header and private data.
struct Transfer {
    HttpRequest request;
    HttpCompletion completion;
    std::string body;
    bool tooLarge = false;
    std::map<std::string, std::string> responseHeaders;
    // Read only when a download is cut at the cap before libcurl has recorded the response code.
    int statusLineCode = 0; // of the last status line seen
    curl_slist* headers = nullptr;
    // Downloads: the body goes to `fd` instead of `body`.
    bool isDownload = false;
    HttpDownloadRequest download;
    HttpDownloadCompletion downloadCompletion;
    // The entries handed to CURLOPT_RESOLVE; freed in the destructor, after the easy handle is
    // gone.
    curl_slist* hostAddresses = nullptr;
    // -1 until the worker opens the destination; finish() closes it and resets it, so the
    // destructor never closes it twice.
    int fd = -1;
    std::uint64_t written = 0;
    int writeError = 0;

    ~Transfer() {
        curl_slist_free_all(headers);
        curl_slist_free_all(hostAddresses);
        if (fd >= 0) ::close(fd);
    }

    // Ends the transfer without an HTTP answer.
    void fail(const std::string& error) {
        // Used only before an easy handle exists, so a download reports the bytes written so far,
        // which is none.
        if (isDownload) {
            HttpDownloadResponse response;
            response.error = error;
            response.bytes = written;
            if (downloadCompletion) downloadCompletion(response);
        } else {
            HttpResponse response;
            response.error = error;
            if (completion) completion(response);
        }
    }
};

// The download write callback. Returning less than it was given makes libcurl abort the transfer.
// The cap is checked before anything is written, so the file never passes it: with a cap of 1000,
// 900 written and a chunk of 200, nothing is written and the file keeps 900 bytes.
std::size_t appendToFile(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer.written + bytes > transfer.request.maximumBodyBytes) {
        transfer.tooLarge = true;
        return 0; // ends the transfer
    }
    std::size_t done = 0;
    while (done < bytes) {
        // write() may take fewer bytes than offered, so the loop continues until the chunk is
        // done; an interrupted call is simply retried.
        const ssize_t n = ::write(transfer.fd, data + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes zero bytes sets no errno, so EIO keeps writeError nonzero;
            // finish() then reports a file error rather than a network one.
            transfer.writeError = n < 0 ? errno : EIO;
            return 0;
        }
        done += static_cast<std::size_t>(n);
    }
    transfer.written += bytes;
    return bytes;
}

// The in-memory body callback, with the same cap rule: a chunk that would take the body past
// maximumBodyBytes is refused whole.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer.body.size() + bytes > transfer.request.maximumBodyBytes) {
        transfer.tooLarge = true;
        return 0; // ends the transfer
    }
    transfer.body.append(data, bytes);
    return bytes;
}

// One header line of the answer. A status line starts the headers afresh:
// only those of the final answer are kept (not those of a "100 Continue").
std::size_t appendHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // libcurl's header data is not NUL-terminated, so the view takes its explicit length.
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // A new status line clears the headers gathered so far, which drops those of any interim
    // answer.
    if (line.rfind("HTTP/", 0) == 0) {
        transfer.responseHeaders.clear();
        // "HTTP/1.1 200 OK", "HTTP/2 404": the code after the first blank.
        transfer.statusLineCode = 0;
        if (const auto blank = line.find(' '); blank != std::string_view::npos) {
            int code = 0;
            // At most three digits after the first blank are read: "HTTP/2 404" gives 404, while
            // "HTTP/1.1 20" gives 20, below 100, so the code stays 0.
            for (std::size_t i = blank + 1; i < line.size() && i < blank + 4; ++i) {
                if (!std::isdigit(static_cast<unsigned char>(line[i]))) break;
                code = code * 10 + (line[i] - '0');
            }
            if (code >= 100) transfer.statusLineCode = code;
        }
        return bytes;
    }
    const auto colon = line.find(':');
    // Lines without a colon, such as the blank line that ends the headers, are ignored, and so is
    // a line starting with one.
    if (colon == std::string_view::npos || colon == 0) return bytes;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // A repeated name keeps its last value; names keep their case, and header() compares them
    // without it.
    transfer.responseHeaders[std::string(line.substr(0, colon))] = std::string(value);
    return bytes;
}

// Why a transfer ended without an answer, in French: the library's own texts
// are English only, so a sentence by kind of failure, without the detail.
std::string transportErrorText(CURLcode result) {
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "Le serveur est introuvable.";
    case CURLE_COULDNT_CONNECT:
        return "Impossible de se connecter au serveur.";
    case CURLE_OPERATION_TIMEDOUT:
        return "La requête a expiré.";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        return "La connexion sécurisée au serveur n’a pas pu être établie.";
    default:
        return "La connexion au serveur a échoué.";
    }
}

std::string tooLargeError(const HttpRequest& request) {
    return "the answer is larger than " + std::to_string(request.maximumBodyBytes) + " bytes";
}

} // namespace

// A linear scan comparing letters without case; an empty string means either no such header or an
// empty value.
std::string HttpResponse::header(const std::string& name) const {
    auto sameLetters = [](const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    };
    for (const auto& [key, value] : headers)
        if (sameLetters(key, name)) return value;
    return {};
}

// An empty result means the request is accepted. The worker checks this before any handle is
// built, so no name or value can add a line of its own to the request.
std::string httpHeaderRefusal(const HttpRequest& request) {
    if (request.method != "GET" && request.method != "POST") return "a method other than GET and POST";
    // The explicit length of 3 keeps the NUL in the set; the literal alone would end at it.
    auto hasBreak = [](const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; };
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || hasBreak(name) || name.find_first_of(": \t") != std::string::npos)
            return "a header name that is empty or holds a colon, a blank or a line break";
        if (hasBreak(value)) return "a header value with a line break";
    }
    return {};
}

struct CurlHttpClient::Impl {
    std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> incoming;
    bool stopping = false;
    CURLM* multi = nullptr;
    std::thread worker;

    // The flag is set under the lock, then the wakeup ends the worker's poll, and the join waits
    // for run() to free its handles. Only then may the multi handle be cleaned up, because the
    // worker still uses it until it returns.
    ~Impl() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        if (multi != nullptr) curl_multi_wakeup(multi);
        if (worker.joinable()) worker.join();
        if (multi != nullptr) curl_multi_cleanup(multi);
    }

    // start() and the push share one lock, so the worker never finds a queued transfer before the
    // multi handle exists. The wakeup cuts short a poll that could otherwise last up to one
    // second.
    void enqueue(std::unique_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(mutex);
            start();
            incoming.push_back(std::move(transfer));
        }
        curl_multi_wakeup(multi);
    }

    // The worker is started under the lock, and run() takes the same lock, so its first pass waits
    // until this push is done.
    void start() {
        // Under `mutex`, on the first request.
        if (multi != nullptr) return;
        ensureCurlGlobalInit();
        multi = curl_multi_init();
        worker = std::thread([this] { run(); });
    }

    // Returns nullptr only when curl_easy_init fails; the header lines are collected in
    // transfer.headers, which the transfer frees.
    CURL* makeEasy(Transfer& transfer) {
        CURL* easy = curl_easy_init();
        if (easy == nullptr) return nullptr;
        curl_easy_setopt(easy, CURLOPT_URL, transfer.request.url.c_str());
        if (transfer.request.method == "POST") {
            // The body stays owned by the transfer until the request ends.
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(transfer.request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.request.body.data());
            // The body goes at once, without waiting for a "100 Continue".
            transfer.headers = curl_slist_append(transfer.headers, "Expect:");
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        // The timeout covers the whole transfer; a zero timeout means no limit to libcurl.
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(transfer.request.timeout.count()));
        // Without NOSIGNAL, libcurl may use signals for timeouts, which a multithreaded program
        // cannot allow.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // Addresses come from the page and from settings: never let one
        // reach a file or another protocol, and never follow a redirect
        // silently.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        // The loopback server is ours: a proxy from the environment must not
        // stand between the application and it.
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
        // This stops early an answer whose announced size is over the cap; the write callbacks
        // catch answers that announce no size.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(transfer.request.maximumBodyBytes));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, transfer.isDownload ? appendToFile : appendBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        if (transfer.isDownload) {
            // A download travels over https only, redirects included (at
            // most 10); certificates are always verified (libcurl's default,
            // never switched off), and libcurl's verbose output stays off.
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
            curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
            if (!transfer.download.certificateAuthorityFile.empty())
                curl_easy_setopt(easy, CURLOPT_CAINFO, transfer.download.certificateAuthorityFile.c_str());
            for (const auto& entry : transfer.download.hostAddresses)
                transfer.hostAddresses = curl_slist_append(transfer.hostAddresses, entry.c_str());
            // Each entry pins a host name to an address instead of the system resolver; the
            // entries are passed on as given.
            if (transfer.hostAddresses != nullptr) curl_easy_setopt(easy, CURLOPT_RESOLVE, transfer.hostAddresses);
        }
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, appendHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        // The private pointer lets finish() and the shutdown path recover the Transfer from the
        // handle alone.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
        // The cache headers come before the caller's own headers in the list.
        if (transfer.request.ignoreCaches) {
            transfer.headers = curl_slist_append(transfer.headers, "Cache-Control: no-cache");
            transfer.headers = curl_slist_append(transfer.headers, "Pragma: no-cache");
        }
        for (const auto& [name, value] : transfer.request.headers)
            transfer.headers = curl_slist_append(transfer.headers, (name + ": " + value).c_str());
        if (transfer.headers != nullptr) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
        return easy;
    }

    // Takes back ownership of the Transfer; it is destroyed when this returns, after its
    // completion has run.
    void finish(CURL* easy, CURLcode result) {
        Transfer* raw = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
        std::unique_ptr<Transfer> transfer(raw);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (transfer->isDownload) {
            HttpDownloadResponse response;
            char* finalUrl = nullptr;
            curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &finalUrl);
            if (finalUrl != nullptr) response.finalUrl = finalUrl;
            response.bytes = transfer->written;
            if (result == CURLE_OK) {
                response.status = static_cast<int>(status);
            } else if (transfer->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
                // The answer came (its status says whether it was a failure)
                // and was cut at the cap.
                // A size announced past the cap stops the transfer inside the
                // headers, before the library has the code: the status line's.
                response.status = status != 0 ? static_cast<int>(status) : transfer->statusLineCode;
                response.tooLarge = true;
                response.error = tooLargeError(transfer->request);
            } else if (transfer->writeError != 0) {
                response.error = systemErrorDescription(transfer->writeError);
            } else {
                response.error = transportErrorText(result);
            }
            ::close(transfer->fd);
            transfer->fd = -1;
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            if (transfer->downloadCompletion) transfer->downloadCompletion(response);
            return;
        }
        HttpResponse response;
        // For a plain request, a status and headers are given only on success; a cut or oversized
        // answer carries an error alone.
        if (result == CURLE_OK) {
            response.status = static_cast<int>(status);
            response.body = std::move(transfer->body);
            response.headers = std::move(transfer->responseHeaders);
        } else if (transfer->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            response.error = tooLargeError(transfer->request);
        } else {
            // A cut-off answer is no answer.
            response.error = transportErrorText(result);
        }
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        if (transfer->completion) transfer->completion(response);
    }

    void run() {
        // Lists the handles the multi owns, so that a shutdown can free them and their transfers.
        std::map<CURL*, bool> active;
        for (;;) {
            std::deque<std::unique_ptr<Transfer>> added;
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                // Swapping empties the queue in one step, which keeps the lock short.
                added.swap(incoming);
            }
            for (auto& transfer : added) {
                if (auto refusal = httpHeaderRefusal(transfer->request); !refusal.empty()) {
                    transfer->fail(refusal);
                    continue;
                }
                if (transfer->isDownload) {
                    // Emptied at the start; never through a symbolic link.
                    transfer->fd = ::open(transfer->download.destination.c_str(),
                                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
                    if (transfer->fd < 0) {
                        transfer->fail(systemErrorDescription(errno));
                        continue;
                    }
                }
                CURL* easy = makeEasy(*transfer);
                if (easy == nullptr) {
                    transfer->fail("cannot create a transfer");
                    continue;
                }
                curl_multi_add_handle(multi, easy);
                active[easy] = true;
                // Ownership passes to the handle only once it is added; on every earlier failure,
                // the unique_ptr still frees the transfer.
                transfer.release(); // owned through CURLOPT_PRIVATE until finish()
            }
            int running = 0;
            // Moves every transfer forward as far as it can without blocking.
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                CURL* easy = message->easy_handle;
                active.erase(easy);
                // finish() removes and cleans up the handle, so the message is not used
                // afterwards.
                finish(easy, message->data.result);
            }
            // Waits up to 1000 ms for socket activity or a wakeup; enqueue and the destructor wake
            // it early.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // Destruction: drop what is still running, without completions.
        for (const auto& [easy, unused] : active) {
            Transfer* raw = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            delete raw;
        }
    }
};

CurlHttpClient::CurlHttpClient() : impl_(std::make_unique<Impl>()) {}

CurlHttpClient::~CurlHttpClient() = default;

// The request is copied into the transfer, and its completion will run later on the worker thread.
void CurlHttpClient::send(const HttpRequest& request, HttpCompletion completion) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = request;
    transfer->completion = std::move(completion);
    impl_->enqueue(std::move(transfer));
}

void CurlHttpClient::download(const HttpDownloadRequest& request, HttpDownloadCompletion completion) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = request.request;
    transfer->isDownload = true;
    // The HTTP part is copied into request too, since the URL, method, timeout and cap are read
    // from there for both kinds of transfer.
    transfer->download = request;
    transfer->downloadCompletion = std::move(completion);
    impl_->enqueue(std::move(transfer));
}

} // namespace tavomac::platform
