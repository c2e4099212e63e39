// The web view on WebKitGTK 6.0.
//
// The "nativeWindow" channel. WebKitGTK's script-message signal does not say
// which frame posted, and the bridge only trusts a message when it knows that
// the poster is the top frame and which document it shows. So the real
// handler lives in a script world of our own, where page scripts cannot reach
// it, and two document-start scripts join the page to it:
//   - in the page's world, window.webkit.messageHandlers.nativeWindow with a
//     postMessage that hands the JSON text of its argument to the document as
//     an event (a frame can only reach its own document, or a same-origin
//     one);
//   - in our world, a listener of that event that posts the text together
//     with what that world itself sees: whether its window is the top one and
//     the address of its document. Page scripts cannot change either.
// Both run in every frame, so that a sub-frame's post arrives marked as such
// and the bridge can refuse it and say so.
//
// Top-frame navigations. WebKitGTK's navigation decision does not say which
// frame navigates, and a top-frame navigation let through it stops every
// load of the page on show as it starts (the page's own requests in flight
// are lost), long before its answer could be refused. So, where the engine
// offers the Navigation API, a third document-start script, in our world and
// in the top frame only, announces each address the top frame's document
// leaves for (its navigate events, which come before the navigation's
// decision); the decision about an announced address is the top frame's, and
// a refusal ends the navigation before it starts. The API stays hidden from
// the page's own world. A navigation nobody announced (sent by a frame of
// another origin, or a redirection) is still refused when its answer comes,
// before anything of it is shown or run.
//
// Drops: WebKit's own drop target takes every drop to the page. An emission
// hook on the drop signal of drop targets sees the drop before WebKit
// handles it, without taking part in it; the file list is read from the same
// drop and handed to the drop handler.
#include "app/platform/desktop/gtk_widgets.h"

#include "app/platform/paths.h"
#include "app/platform/script_message_limits.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace tavomac::platform {

namespace {

constexpr const char* BridgeWorld = "tavomac-bridge";
constexpr const char* BridgeEvent = "tavomac-native-message";
constexpr const char* WebViewKey = "tavomac-desktop-web-view";
// NSURLErrorTimedOut: what a load past its time limit reports.
constexpr int TimedOutErrorCode = -1001;

std::string pageWorldBridgeScript(const std::string& name) {
    return "(function () {\n"
           "  var post = function (body) {\n"
           "    var text;\n"
           "    try { text = JSON.stringify(body === undefined ? null : body); } catch (e) { return; }\n"
           "    if (typeof text !== 'string') return;\n"
           "    document.dispatchEvent(new CustomEvent('" + std::string(BridgeEvent) + "', { detail: text }));\n"
           "  };\n"
           "  var handlers = Object.create(null);\n"
           "  handlers['" + name + "'] = Object.freeze({ postMessage: post });\n"
           "  try { delete window.navigation; } catch (e) {}\n"
           "  try {\n"
           "    Object.defineProperty(window, 'webkit', { configurable: false, enumerable: false, writable: false,\n"
           "      value: Object.freeze({ messageHandlers: Object.freeze(handlers) }) });\n"
           "  } catch (e) {}\n"
           "})();\n";
}

// A body longer than the bound is refused here, in the page's process: its
// length alone is posted, so that it is logged as dropped, and WebKit never
// copies the text to this process (a copy on the UI thread that takes
// seconds for a few hundred MiB).
std::string bridgeWorldScript(const std::string& name) {
    return "(function () {\n"
           "  var handler = window.webkit.messageHandlers['" + name + "'];\n"
           "  var isMainFrame = window === window.top;\n"
           "  document.addEventListener('" + std::string(BridgeEvent) + "', function (event) {\n"
           "    if (typeof event.detail !== 'string') return;\n"
           "    var envelope = { isMainFrame: isMainFrame, frameURL: String(document.URL) };\n"
           "    if (event.detail.length > " + std::to_string(MaximumScriptMessageBytes) + ")\n"
           "      envelope.refusedBodyLength = event.detail.length;\n"
           "    else\n"
           "      envelope.body = event.detail;\n"
           "    handler.postMessage(envelope);\n"
           "  }, true);\n"
           "})();\n";
}

// In our world and the top frame only: each address the top frame's document
// leaves for, announced before the navigation is decided.
std::string topFrameNavigationScript(const std::string& name) {
    return "(function () {\n"
           "  var handler = window.webkit.messageHandlers['" + name + "'];\n"
           "  if (!window.navigation) return;\n"
           "  window.navigation.addEventListener('navigate', function (event) {\n"
           "    if (event.destination.sameDocument) return;\n"
           "    handler.postMessage({ topFrameNavigation: String(event.destination.url) });\n"
           "  }, true);\n"
           "})();\n";
}

// The Navigation API of the engine, for the announcements above; nothing
// when this engine does not offer it.
void enableNavigationEvents(WebKitWebView* view) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize index = 0; index < webkit_feature_list_get_length(features); ++index) {
        WebKitFeature* feature = webkit_feature_list_get(features, index);
        if (g_strcmp0(webkit_feature_get_identifier(feature), "NavigationAPI") == 0)
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
    webkit_feature_list_unref(features);
}

// An address without its fragment, which the announcement and the
// navigation's request need not both carry.
std::string withoutFragment(const std::string& url) {
    return url.substr(0, url.find('#'));
}

constexpr std::size_t MaximumAnnouncedNavigations = 16;

void addScript(WebKitUserContentManager* content, const std::string& source, bool topFrameOnly, bool atStart,
               const char* world) {
    const auto frames = topFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
    const auto time = atStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
    WebKitUserScript* script =
        world != nullptr ? webkit_user_script_new_for_world(source.c_str(), frames, time, world, nullptr, nullptr)
                         : webkit_user_script_new(source.c_str(), frames, time, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

nlohmann::json jsonOfValue(JSCValue* value) {
    if (value == nullptr || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return nullptr;
    char* text = jsc_value_to_json(value, 0);
    if (text == nullptr) return nullptr;
    auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    g_free(text);
    return parsed.is_discarded() ? nlohmann::json() : parsed;
}

struct Evaluation {
    std::function<void(const JavaScriptResult&)> completion;
    bool asyncFunction = false;
};

void onEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
    GError* error = nullptr;
    auto* view = WEBKIT_WEB_VIEW(source);
    JSCValue* value = evaluation->asyncFunction
                          ? webkit_web_view_call_async_javascript_function_finish(view, result, &error)
                          : webkit_web_view_evaluate_javascript_finish(view, result, &error);
    JavaScriptResult outcome;
    if (value == nullptr) {
        outcome.ok = false;
        outcome.error = error != nullptr ? error->message : "the script did not run";
        g_clear_error(&error);
    } else {
        outcome.value = jsonOfValue(value);
        g_object_unref(value);
    }
    if (evaluation->completion) evaluation->completion(outcome);
}

std::string actionName(WebKitContextMenuItem* item) {
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    if (action == WEBKIT_CONTEXT_MENU_ACTION_CUSTOM) {
        GAction* gaction = webkit_context_menu_item_get_gaction(item);
        return gaction != nullptr ? g_action_get_name(gaction) : "";
    }
    GEnumClass* actions = G_ENUM_CLASS(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
    GEnumValue* entry = g_enum_get_value(actions, action);
    std::string name = entry != nullptr ? entry->value_nick : "";
    g_type_class_unref(actions);
    return name;
}

// The toolkit's stock items show an action and no title of their own.
std::vector<ContextMenuItem> readMenu(WebKitContextMenu* menu) {
    std::vector<ContextMenuItem> items;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        ContextMenuItem entry;
        entry.separator = webkit_context_menu_item_is_separator(item);
        if (!entry.separator) entry.action = actionName(item);
        if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) {
            entry.hasSubmenu = true;
            entry.submenu = readMenu(submenu);
        }
        items.push_back(std::move(entry));
    }
    return items;
}

bool sameItem(const ContextMenuItem& a, const ContextMenuItem& b) {
    return a.separator == b.separator && a.action == b.action && a.title == b.title && a.hasSubmenu == b.hasSubmenu;
}

// Makes the menu `kept`, which is the menu with items taken out.
void keepOnly(WebKitContextMenu* menu, const std::vector<ContextMenuItem>& kept) {
    const auto current = readMenu(menu);
    std::vector<WebKitContextMenuItem*> removed;
    std::size_t next = 0;
    std::size_t index = 0;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next, ++index) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        if (next < kept.size() && sameItem(current[index], kept[next])) {
            if (kept[next].hasSubmenu) keepOnly(webkit_context_menu_item_get_submenu(item), kept[next].submenu);
            ++next;
        } else {
            removed.push_back(item);
        }
    }
    for (auto* item : removed) webkit_context_menu_remove(menu, item);
}

struct DropRead {
    std::weak_ptr<DesktopWebView> view;
};

gboolean observeDrop(GSignalInvocationHint*, guint count, const GValue* params, gpointer);

void installDropObserver() {
    static const bool installed = [] {
        // The signal exists once the class does; the class stays for the process.
        g_type_class_unref(g_type_class_ref(GTK_TYPE_DROP_TARGET_ASYNC));
        g_signal_add_emission_hook(g_signal_lookup("drop", GTK_TYPE_DROP_TARGET_ASYNC), 0, observeDrop, nullptr,
                                   nullptr);
        return true;
    }();
    (void)installed;
}

void ensurePrivateFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
}

} // namespace

struct DesktopWebView::Signals {
    // Whether the navigation delegate refuses `uri` for the top frame; a
    // refused load is no failure and no finished navigation of the page.
    static bool refusesTopFrameAddress(DesktopWebView* self, const char* uri) {
        auto delegate = self->navigationDelegate_.lock();
        if (!delegate || uri == nullptr) return false;
        if (delegate->decidePolicyForNavigation(*self, NavigationAction{uri, true, false})) return false;
        self->refusedLoad_ = true;
        return true;
    }

    // Whether the top frame announced that it leaves for `uri`; the
    // announcement, and older ones it replaced, are used up.
    static bool takeAnnouncedTopFrameNavigation(DesktopWebView* self, const char* uri) {
        auto& announced = self->announcedTopFrameNavigations_;
        const auto found = std::find(announced.begin(), announced.end(), withoutFragment(uri));
        if (found == announced.end()) return false;
        announced.erase(announced.begin(), found + 1);
        return true;
    }

    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<DesktopWebView*>(data);
        if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED) {
            if (event == WEBKIT_LOAD_STARTED) {
                self->committed_ = false;
                self->failed_ = false;
                self->refusedLoad_ = false;
            }
            // The top frame's address as the web view shows it. A refused
            // load is marked, so that its end is no failure of the page, and
            // its answer is refused before anything of it is shown or run;
            // the view is not stopped, which would also end the page's own
            // requests.
            if (!self->refusedLoad_) refusesTopFrameAddress(self, webkit_web_view_get_uri(self->view_));
        } else if (event == WEBKIT_LOAD_COMMITTED) {
            self->committed_ = true;
            // Once more on the committed address: a page that got past the
            // checks before is not left on show. Its loads are stopped (the
            // page they belong to is the refused one) and our last page
            // comes back.
            if (refusesTopFrameAddress(self, webkit_web_view_get_uri(self->view_))) {
                webkit_web_view_stop_loading(self->view_);
                std::weak_ptr<DesktopWebView> weak = std::static_pointer_cast<DesktopWebView>(self->shared_from_this());
                self->mainQueue_.async([weak, back = self->lastAllowedPage_] {
                    if (auto again = weak.lock())
                        webkit_web_view_load_uri(again->view_, back.empty() ? "about:blank" : back.c_str());
                });
            } else if (const char* uri = webkit_web_view_get_uri(self->view_)) {
                self->lastAllowedPage_ = uri;
            }
        } else if (event == WEBKIT_LOAD_FINISHED) {
            ++self->loadGeneration_; // the time limit of this load is over
            if (self->failed_ || self->timedOutLoad_ || self->refusedLoad_) return;
            if (auto delegate = self->navigationDelegate_.lock()) delegate->didFinishNavigation(*self);
        }
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
        auto* self = static_cast<DesktopWebView*>(data);
        self->failed_ = true;
        // The stop that ended a load past its time limit was reported as a
        // timeout; a refused load is no failure of the page.
        if (self->timedOutLoad_ || self->refusedLoad_) return TRUE;
        self->reportFailure(NavigationError{error != nullptr ? error->code : 0, error != nullptr ? error->message : ""},
                            !self->committed_);
        return TRUE; // no error page of the toolkit's own
    }

    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
        auto* self = static_cast<DesktopWebView*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // The top frame's page, before any of it is shown or run: the
            // toolkit says which frame a load is for only here, on the
            // request that was answered (after its redirections). A script
            // of the page or of one of its frames may have sent the top
            // frame anywhere; the page stays where it is.
            // Ignoring the answer ends that navigation alone; the page on
            // show and its own requests go on. A load already refused when
            // it started or was redirected stays refused.
            if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
                (self->refusedLoad_ ||
                 refusesTopFrameAddress(
                     self, webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response))))) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            // A response the web view cannot show is not downloaded.
            if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // Never a window of the page's own; the delegate may hand the
            // address to another program.
            webkit_policy_decision_ignore(decision);
            if (auto delegate = self->uiDelegate_.lock())
                delegate->handleNewWindowRequest(*self, NewWindowRequest{uri != nullptr ? uri : "", false});
            return TRUE;
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
        auto delegate = self->navigationDelegate_.lock();
        if (!delegate) return FALSE;
        // The toolkit does not say which frame navigates. An address the top
        // frame announced, and a link the user followed, are asked about as
        // the top frame's (the delegate may open a link elsewhere). Any other
        // navigation, a reload included, is asked about before its request
        // is sent as one of a frame; if it turns out to be the top frame's,
        // its answer is asked about again before it is shown (the response
        // decision above).
        const bool userGesture = webkit_navigation_action_is_user_gesture(action);
        const bool announced = uri != nullptr && takeAnnouncedTopFrameNavigation(self, uri);
        if (delegate->decidePolicyForNavigation(
                *self, NavigationAction{uri != nullptr ? uri : "", /*isMainFrame=*/userGesture || announced,
                                        userGesture}))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    static GtkWidget* create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
        return nullptr; // no web view for the page's own windows
    }

    static gboolean runFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
        auto* self = static_cast<DesktopWebView*>(data);
        auto delegate = self->uiDelegate_.lock();
        g_object_ref(request);
        auto answer = [request](std::optional<std::vector<std::string>> paths) {
            if (paths && !paths->empty()) {
                std::vector<const gchar*> files;
                for (const auto& path : *paths) files.push_back(path.c_str());
                files.push_back(nullptr);
                webkit_file_chooser_request_select_files(request, files.data());
            } else {
                webkit_file_chooser_request_cancel(request);
            }
            g_object_unref(request);
        };
        if (!delegate) {
            answer(std::nullopt);
            return TRUE;
        }
        // WebKitGTK does not say whether folders may be chosen: files only.
        FileChooserRequest asked{webkit_file_chooser_request_get_select_multiple(request) != FALSE, false};
        delegate->runOpenPanel(*self, asked, std::move(answer));
        return TRUE;
    }

    static PermissionRequest permissionOf(WebKitPermissionRequest* request) {
        using Kind = PermissionRequest::Kind;
        if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
            auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
            const bool audio = webkit_user_media_permission_is_for_audio_device(media);
            const bool video = webkit_user_media_permission_is_for_video_device(media);
            int type = 3; // screen sharing and any other device
            if (!webkit_user_media_permission_is_for_display_device(media)) {
                if (audio && video) type = 2;
                else if (video) type = 0;
                else if (audio) type = 1;
            }
            return {Kind::MediaCapture, type};
        }
        if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return {Kind::DeviceList, -1};
        if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {Kind::Geolocation, -1};
        if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {Kind::Notifications, -1};
        if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return {Kind::Clipboard, -1};
        if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return {Kind::PointerLock, -1};
        if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return {Kind::MediaKeys, -1};
        if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) return {Kind::StorageAccess, -1};
        return {Kind::Other, -1};
    }

    static gboolean permissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
        auto* self = static_cast<DesktopWebView*>(data);
        g_object_ref(request);
        auto answer = [request](bool granted) {
            if (granted)
                webkit_permission_request_allow(request);
            else
                webkit_permission_request_deny(request);
            g_object_unref(request);
        };
        auto delegate = self->uiDelegate_.lock();
        if (!delegate) {
            answer(false);
            return TRUE;
        }
        delegate->decidePermission(*self, permissionOf(request), std::move(answer));
        return TRUE;
    }

    static gboolean scriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
        auto* self = static_cast<DesktopWebView*>(data);
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
        if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
            // Leaving a page is never questioned.
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            return TRUE;
        }
        auto delegate = self->uiDelegate_.lock();
        const std::string message = webkit_script_dialog_get_message(dialog);
        // The page waits until the dialog has ended.
        webkit_script_dialog_ref(dialog);
        auto finish = [dialog] {
            webkit_script_dialog_close(dialog);
            webkit_script_dialog_unref(dialog);
        };
        if (type == WEBKIT_SCRIPT_DIALOG_ALERT) {
            if (delegate)
                delegate->runJavaScriptAlert(*self, message, finish);
            else
                finish();
        } else if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
            auto answer = [dialog, finish](bool confirmed) {
                webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
                finish();
            };
            if (delegate)
                delegate->runJavaScriptConfirm(*self, message, answer);
            else
                answer(false);
        } else {
            const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
            auto answer = [dialog, finish](std::optional<std::string> text) {
                if (text) webkit_script_dialog_prompt_set_text(dialog, text->c_str());
                finish();
            };
            if (delegate)
                delegate->runJavaScriptPrompt(*self, message, initial != nullptr ? initial : "", answer);
            else
                answer(std::nullopt);
        }
        return TRUE;
    }

    static gboolean contextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer data) {
        auto* self = static_cast<DesktopWebView*>(data);
        if (!self->contextMenuHandler_) return FALSE;
        auto kept = self->contextMenuHandler_(readMenu(menu));
        if (!kept) return TRUE; // no menu at all
        keepOnly(menu, *kept);
        return FALSE;
    }

    static void scriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
        auto* self = static_cast<DesktopWebView*>(data);
        auto handler = self->messageHandler_.lock();
        if (!handler || value == nullptr || !jsc_value_is_object(value)) return;
        // The envelope's members are taken one by one, and the body's size is
        // checked before any of it is converted: the body is the page's
        // message as JSON text, and a huge one would otherwise be copied,
        // escaped and parsed on this thread only to be refused.
        const auto member = [value](const char* name) {
            return std::unique_ptr<JSCValue, decltype(&g_object_unref)>(jsc_value_object_get_property(value, name),
                                                                         g_object_unref);
        };
        // A body refused in the page's process: only logged.
        if (const auto refused = member("refusedBodyLength"); refused && jsc_value_is_number(refused.get())) {
            if (auto tooLong = scriptMessageLengthRefusal(jsc_value_to_double(refused.get())))
                g_message("TavoMac: script message dropped before it was sent: its body is %s", tooLong->c_str());
            return;
        }
        // An announcement of our own world: not the page's message.
        if (const auto leaving = member("topFrameNavigation"); leaving && jsc_value_is_string(leaving.get())) {
            char* text = jsc_value_to_string(leaving.get());
            auto& announced = self->announcedTopFrameNavigations_;
            announced.push_back(withoutFragment(text != nullptr ? text : ""));
            g_free(text);
            if (announced.size() > MaximumAnnouncedNavigations) announced.erase(announced.begin());
            return;
        }
        const auto body = member("body");
        const auto main = member("isMainFrame");
        const auto frame = member("frameURL");
        if (!body || !jsc_value_is_string(body.get()) || !main || !jsc_value_is_boolean(main.get()) || !frame ||
            !jsc_value_is_string(frame.get()))
            return;
        std::string refusal;
        if (const auto length = std::unique_ptr<JSCValue, decltype(&g_object_unref)>(
                jsc_value_object_get_property(body.get(), "length"), g_object_unref);
            length && jsc_value_is_number(length.get())) {
            if (auto tooLong = scriptMessageLengthRefusal(jsc_value_to_double(length.get()))) refusal = *tooLong;
        }
        std::optional<nlohmann::json> parsed;
        if (refusal.empty()) {
            // Bounded before it is parsed: a body nested tens of thousands of
            // levels deep would overflow the stack once copied.
            char* text = jsc_value_to_string(body.get());
            if (text == nullptr) return;
            parsed = parseScriptMessageBody(text, &refusal);
            g_free(text);
        }
        if (!parsed) {
            g_message("TavoMac: script message dropped: its body is %s", refusal.c_str());
            return;
        }
        char* frameURL = jsc_value_to_string(frame.get());
        std::string frameText = frameURL != nullptr ? frameURL : "";
        g_free(frameURL);
        const bool isMainFrame = jsc_value_to_boolean(main.get()) != FALSE;
        handler->didReceiveScriptMessage(ScriptMessage{self->messageHandlerName_, std::move(*parsed),
                                                       self->weak_from_this(), isMainFrame, std::move(frameText)});
    }

    static void dropRead(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<DropRead> read(static_cast<DropRead*>(data));
        GError* error = nullptr;
        const GValue* value = gdk_drop_read_value_finish(GDK_DROP(source), result, &error);
        if (value == nullptr) {
            g_clear_error(&error);
            return; // a drop without files
        }
        std::vector<std::string> paths;
        for (GSList* node = static_cast<GSList*>(g_value_get_boxed(value)); node != nullptr; node = node->next) {
            char* path = g_file_get_path(G_FILE(node->data));
            if (path == nullptr) continue; // not a local file
            paths.emplace_back(path);
            g_free(path);
        }
        if (auto view = read->view.lock(); view && !paths.empty()) view->deliverDrop(paths);
    }
};

namespace {

gboolean observeDrop(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    if (count < 2) return TRUE;
    auto* controller = GTK_EVENT_CONTROLLER(g_value_get_object(&params[0]));
    GtkWidget* widget = gtk_event_controller_get_widget(controller);
    auto* view = widget != nullptr ? static_cast<DesktopWebView*>(g_object_get_data(G_OBJECT(widget), WebViewKey))
                                   : nullptr;
    if (view == nullptr) return TRUE;
    auto* drop = GDK_DROP(g_value_get_object(&params[1]));
    // A drop from another program offers mime types; the file list is one
    // of the types they can be read as.
    GdkContentFormats* types = gdk_content_formats_union_deserialize_gtypes(
        gdk_content_formats_ref(gdk_drop_get_formats(drop)));
    const bool files = gdk_content_formats_contain_gtype(types, GDK_TYPE_FILE_LIST);
    gdk_content_formats_unref(types);
    if (!files) return TRUE;
    auto self = std::static_pointer_cast<DesktopWebView>(view->shared_from_this());
    gdk_drop_read_value_async(drop, GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, nullptr,
                              DesktopWebView::Signals::dropRead, new DropRead{self});
    return TRUE; // stay installed
}

} // namespace

WebKitNetworkSession* sharedNetworkSession() {
    static WebKitNetworkSession* session = [] {
        auto data = webViewDataFolder();
        auto cache = webViewCacheFolder();
        if (!data || !cache) return webkit_network_session_new_ephemeral();
        if (auto support = applicationSupportFolder()) ensurePrivateFolder(*support);
        ensurePrivateFolder(*data);
        ensurePrivateFolder(*cache);
        return webkit_network_session_new(data->c_str(), cache->c_str());
    }();
    return session;
}

std::shared_ptr<DesktopWebView> DesktopWebView::create(MainQueue& mainQueue, const WebViewConfiguration& configuration) {
    return std::shared_ptr<DesktopWebView>(new DesktopWebView(mainQueue, configuration));
}

DesktopWebView::DesktopWebView(MainQueue& mainQueue, const WebViewConfiguration& configuration)
    : mainQueue_(mainQueue) {
    installDropObserver();
    content_ = webkit_user_content_manager_new();
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings,
                                                                  configuration.javaScriptCanOpenWindowsAutomatically);
    webkit_settings_set_media_playback_requires_user_gesture(settings, configuration.mediaPlaybackRequiresUserGesture);
    webkit_settings_set_enable_developer_extras(settings, configuration.developerExtras);
    webkit_settings_set_allow_file_access_from_file_urls(settings, configuration.allowsFileAccessFromFileURLs);
    // WebKitGTK leaves media streams off.
    webkit_settings_set_enable_media_stream(settings, configuration.mediaStreamEnabled);
    // Tests of the capture permissions switch on the engine's mock devices
    // (a private X server has no microphone).
    if (configuration.mediaStreamEnabled && g_getenv("TAVOMAC_TEST_MOCK_CAPTURE_DEVICES") != nullptr)
        webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", sharedNetworkSession(),
                                         "user-content-manager", content_, "settings", settings, nullptr));
    // Ours until we go: the web view outlives a window that showed it.
    g_object_ref_sink(view_);
    g_object_unref(settings);
    if (configuration.transparentBackground) setDrawsBackground(false);
    g_object_set_data(G_OBJECT(view_), WebViewKey, this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(Signals::loadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(Signals::loadFailed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(Signals::decidePolicy), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(Signals::contextMenu), this);
    g_signal_connect(view_, "create", G_CALLBACK(Signals::create), this);
    g_signal_connect(view_, "run-file-chooser", G_CALLBACK(Signals::runFileChooser), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(Signals::permissionRequest), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(Signals::scriptDialog), this);
}

DesktopWebView::~DesktopWebView() {
    g_object_set_data(G_OBJECT(view_), WebViewKey, nullptr);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(content_, this);
    if (!messageHandlerName_.empty())
        webkit_user_content_manager_unregister_script_message_handler(content_, messageHandlerName_.c_str(),
                                                                      BridgeWorld);
    if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view_)); parent != nullptr && GTK_IS_WINDOW(parent))
        gtk_window_set_child(GTK_WINDOW(parent), nullptr);
    g_object_unref(view_);
    g_object_unref(content_);
}

void DesktopWebView::loadURL(const std::string& url) {
    WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
    beginLoad(request, std::chrono::milliseconds::zero());
}

void DesktopWebView::load(const URLLoadRequest& request) {
    WebKitURIRequest* uriRequest = webkit_uri_request_new(request.url.c_str());
    if (request.ignoreCaches) {
        // Neither a cache on the way nor the server may answer from a copy.
        if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest)) {
            soup_message_headers_replace(headers, "Cache-Control", "no-cache");
            soup_message_headers_replace(headers, "Pragma", "no-cache");
        }
    }
    beginLoad(uriRequest, request.timeout);
}

void DesktopWebView::beginLoad(WebKitURIRequest* request, std::chrono::milliseconds timeout) {
    const int generation = ++loadGeneration_;
    committed_ = false;
    failed_ = false;
    timedOutLoad_ = false;
    webkit_web_view_load_request(view_, request);
    g_object_unref(request);
    if (timeout <= std::chrono::milliseconds::zero()) return;
    std::weak_ptr<DesktopWebView> weak = std::static_pointer_cast<DesktopWebView>(shared_from_this());
    mainQueue_.asyncAfter(timeout, [weak, generation] {
        auto self = weak.lock();
        // Finished, failed or replaced by another load in the meantime.
        if (!self || self->loadGeneration_ != generation || self->failed_) return;
        self->timedOutLoad_ = true;
        webkit_web_view_stop_loading(self->view_);
        self->reportFailure(NavigationError{TimedOutErrorCode, "The request timed out."}, !self->committed_);
    });
}

void DesktopWebView::reportFailure(const NavigationError& error, bool provisional) {
    auto delegate = navigationDelegate_.lock();
    if (!delegate) return;
    if (provisional)
        delegate->didFailProvisionalNavigation(*this, error);
    else
        delegate->didFailNavigation(*this, error);
}

std::optional<std::string> DesktopWebView::url() const {
    const char* uri = webkit_web_view_get_uri(view_);
    if (uri == nullptr) return std::nullopt;
    return std::string(uri);
}

void DesktopWebView::reload() {
    webkit_web_view_reload(view_);
}

void DesktopWebView::stopLoading() {
    webkit_web_view_stop_loading(view_);
}

void DesktopWebView::evaluateJavaScript(const std::string& script) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void DesktopWebView::evaluateJavaScript(const std::string& script,
                                        std::function<void(const JavaScriptResult&)> completion) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, onEvaluated, new Evaluation{std::move(completion), false});
}

void DesktopWebView::callAsyncJavaScript(const std::string& functionBody, const nlohmann::json& arguments,
                                         std::function<void(const JavaScriptResult&)> completion) {
    // The arguments become local names of the function, bound to their JSON
    // values, so that every JSON value passes unchanged.
    std::string body;
    if (arguments.is_object())
        for (const auto& [name, value] : arguments.items()) body += "const " + name + " = " + value.dump() + ";\n";
    body += functionBody;
    webkit_web_view_call_async_javascript_function(view_, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                   nullptr, nullptr, nullptr, onEvaluated,
                                                   new Evaluation{std::move(completion), true});
}

void DesktopWebView::addUserScript(const UserScript& script) {
    addScript(content_, script.source, script.forMainFrameOnly,
              script.injectionTime == UserScriptInjectionTime::AtDocumentStart, nullptr);
}

void DesktopWebView::removeAllUserScripts() {
    webkit_user_content_manager_remove_all_scripts(content_);
    if (messageHandlerName_.empty()) return;
    // The channel's own scripts stay.
    addScript(content_, pageWorldBridgeScript(messageHandlerName_), false, true, nullptr);
    addScript(content_, bridgeWorldScript(messageHandlerName_), false, true, BridgeWorld);
    addScript(content_, topFrameNavigationScript(messageHandlerName_), true, true, BridgeWorld);
}

void DesktopWebView::addScriptMessageHandler(const std::string& name, std::weak_ptr<ScriptMessageHandler> handler) {
    if (!messageHandlerName_.empty()) return; // one channel per web view
    messageHandlerName_ = name;
    messageHandler_ = std::move(handler);
    const std::string signal = "script-message-received::" + name;
    g_signal_connect(content_, signal.c_str(), G_CALLBACK(Signals::scriptMessage), this);
    webkit_user_content_manager_register_script_message_handler(content_, name.c_str(), BridgeWorld);
    enableNavigationEvents(view_);
    addScript(content_, pageWorldBridgeScript(name), false, true, nullptr);
    addScript(content_, bridgeWorldScript(name), false, true, BridgeWorld);
    addScript(content_, topFrameNavigationScript(name), true, true, BridgeWorld);
}

void DesktopWebView::setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) {
    navigationDelegate_ = std::move(delegate);
}

void DesktopWebView::setUIDelegate(std::weak_ptr<UIDelegate> delegate) {
    uiDelegate_ = std::move(delegate);
}

void DesktopWebView::setAllowsBackForwardNavigationGestures(bool allows) {
    webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view_), allows);
}

void DesktopWebView::setDropHandler(DropHandler handler) {
    dropHandler_ = std::move(handler);
}

void DesktopWebView::deliverDrop(const std::vector<std::string>& paths) {
    if (dropHandler_) dropHandler_(*this, paths);
}

void DesktopWebView::setContextMenuHandler(ContextMenuHandler handler) {
    contextMenuHandler_ = std::move(handler);
}

void DesktopWebView::setPageZoom(double zoom) {
    webkit_web_view_set_zoom_level(view_, zoom);
}

void DesktopWebView::setDrawsBackground(bool draws) {
    const GdkRGBA color = draws ? GdkRGBA{1, 1, 1, 1} : GdkRGBA{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &color);
}

std::shared_ptr<Window> DesktopWebView::window() const {
    return window_.lock();
}

} // namespace tavomac::platform
