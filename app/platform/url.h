// Addresses read and built by libcurl's URL parser (RFC 3986 with the forms
// browsers accept), so that odd spellings (user information, IPv6 literals,
// percent escapes, a trailing dot) are understood as a browser would and
// cannot slip past a comparison of text.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavomac::platform {

struct URLParts {
    std::string scheme;   // lower case
    bool hasUserInfo = false;
    std::string host;     // as parsed: IPv6 literals keep their brackets
    std::optional<std::string> port; // only when the address names one
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// The parts of an absolute address of any scheme; nothing when it does not
// parse.
std::optional<URLParts> parseURL(const std::string& text);

// scheme://host:port<path>?name=value&... with each name and value
// percent-encoded; nothing when the parts do not form an address.
std::optional<std::string> buildURL(const std::string& scheme, const std::string& host, const std::string& port,
                                    const std::string& path,
                                    const std::vector<std::pair<std::string, std::string>>& query = {});

// ---- File URLs --------------------------------------------------------------
// "file://" and the absolute `path` with every byte outside the path's
// unreserved characters percent-encoded ("/tmp/a b" gives "file:///tmp/a%20b").
std::string fileURLForPath(const std::string& path);
// The percent-decoded path of a file URL (scheme "file" in any letter case,
// no host or "localhost"); nothing for any other address.
std::optional<std::string> pathOfFileURL(const std::string& url);

} // namespace tavomac::platform
