// The video window's bridge actions: a video file chosen in an open panel,
// and local files or web links played in the one video window of the
// application. Entered on the main thread.
#pragma once

#include "app/bridge/action_registry.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

class AppDelegate;

void handlePickVideoLink(AppDelegate& self, const nlohmann::json& body, const ActionWebView& webView);
void handleOpenVideoPath(AppDelegate& self, const nlohmann::json& body);
void handleOpenVideoLink(AppDelegate& self, const nlohmann::json& body);

// The open panel of "pickVideoLink", as a sheet on the requester's window;
// its completion remembers the folder and replies.
void presentVideoOpenPanel(AppDelegate& self, const std::string& title, const ActionWebView& webView,
                           const std::string& requestId);
void completeVideoLinkPick(AppDelegate& self, const std::optional<std::string>& path, const std::string& requestId);
// {"requestId", "ok", "error"} to "receiveNativeOpenVideoResult".
void replyOpenVideoResult(AppDelegate& self, const std::string& requestId, bool ok, const std::string& error);

// Whether `text` is an address as a URL parser takes it: only the
// characters of addresses, each "%" followed by two hexadecimal digits.
bool isAddressText(const std::string& text);

// The video window's title for an address: its last path component,
// percent-decoded, or "Vidéo TavoSela" when that is empty.
std::string videoWindowTitle(const std::string& url);

// Registers the video actions.
void registerVideoWindowActions(ActionRegistry& registry, AppDelegate& self);

} // namespace tavomac
