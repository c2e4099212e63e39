/*
 * Stands in for platform dialogs without showing anything. Each alert, open panel and save panel
 * is appended to a record list under one mutex, and its result is taken from the front of a
 * matching FIFO of scripted answers, or left default-constructed when that FIFO is empty. Modal
 * alerts first run the optional whileModal_ callback with the lock released, then return their
 * answer directly. Sheets and panels take their answer at once but deliver it through
 * mainQueue_.async, so their completions run only when the main queue is drained. An answer must
 * be queued before the dialog it is meant for is shown.
 */
#include "app/platform/headless_dialogs.h"

#include "app/platform/main_queue.h"

namespace tavomac::platform {

HeadlessDialogs::HeadlessDialogs(MainQueue& mainQueue) : mainQueue_(mainQueue) {}

// Caller must hold mutex_. With no scripted answer the response stays default-constructed, which
// the tests expect to carry button -1. An answer whose accessories are empty takes the alert's
// own, so a scripted answer that only picks a button still returns the spec's field with its
// placeholder.
AlertResponse HeadlessDialogs::nextAlertAnswer(const AlertSpec& alert) {
    AlertResponse response;
    if (!alertAnswers_.empty()) {
        response = std::move(alertAnswers_.front());
        alertAnswers_.pop_front();
    }
    if (response.accessories.empty()) response.accessories = alert.accessories;
    return response;
}

AlertResponse HeadlessDialogs::runModalAlert(const AlertSpec& alert, std::shared_ptr<Window> parent) {
    std::function<void()> events;
    {
        std::lock_guard lock(mutex_);
        // Modal alerts are recorded with sheet set to false, whatever parent they were given.
        alerts_.push_back({alert, false, std::move(parent)});
        // The callback is copied under the lock and run after the lock is released, so it may
        // itself call answerAlert or other locked members without deadlocking on mutex_.
        events = whileModal_;
    }
    if (events) events();
    // The answer is taken only after the callback has run, so an answer that the callback queues
    // applies to this same alert.
    std::lock_guard lock(mutex_);
    return nextAlertAnswer(alert);
}

void HeadlessDialogs::whileModalAlertShown(std::function<void()> events) {
    std::lock_guard lock(mutex_);
    whileModal_ = std::move(events);
}

void HeadlessDialogs::beginAlertSheet(const AlertSpec& alert, std::shared_ptr<Window> host,
                                      std::function<void(const AlertResponse&)> completion) {
    AlertResponse response;
    {
        std::lock_guard lock(mutex_);
        // A sheet is recorded as a sheet only when it has a host.
        alerts_.push_back({alert, host != nullptr, host});
        response = nextAlertAnswer(alert);
    }
    // The response is captured by value, and the completion runs later on the main queue, never
    // inside this call.
    mainQueue_.async([response, completion = std::move(completion)] {
        if (completion) completion(response);
    });
}

void HeadlessDialogs::beginOpenPanel(const OpenPanelSpec& panel, std::shared_ptr<Window> host,
                                     std::function<void(std::optional<std::vector<std::string>>)> completion) {
    std::optional<std::vector<std::string>> answer;
    {
        std::lock_guard lock(mutex_);
        openPanels_.push_back(panel);
        // Open and save panels share panelHosts_, so its indices follow the order of all panels
        // shown, not the order of either record list alone.
        panelHosts_.push_back(host);
        // With no scripted answer left, answer stays nullopt, which the completion receives as a
        // cancel.
        if (!openAnswers_.empty()) {
            answer = std::move(openAnswers_.front());
            openAnswers_.pop_front();
        }
    }
    mainQueue_.async([answer, completion = std::move(completion)] {
        if (completion) completion(answer);
    });
}

void HeadlessDialogs::beginSavePanel(const SavePanelSpec& panel, std::shared_ptr<Window> host,
                                     std::function<void(std::optional<std::string>)> completion) {
    std::optional<std::string> answer;
    {
        std::lock_guard lock(mutex_);
        savePanels_.push_back(panel);
        panelHosts_.push_back(host);
        if (!saveAnswers_.empty()) {
            answer = std::move(saveAnswers_.front());
            saveAnswers_.pop_front();
        }
    }
    mainQueue_.async([answer, completion = std::move(completion)] {
        if (completion) completion(answer);
    });
}

void HeadlessDialogs::beep() {
    std::lock_guard lock(mutex_);
    ++beeps_;
}

void HeadlessDialogs::answerAlert(AlertResponse response) {
    std::lock_guard lock(mutex_);
    alertAnswers_.push_back(std::move(response));
}

void HeadlessDialogs::answerOpenPanel(std::optional<std::vector<std::string>> paths) {
    std::lock_guard lock(mutex_);
    openAnswers_.push_back(std::move(paths));
}

void HeadlessDialogs::answerSavePanel(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    saveAnswers_.push_back(std::move(path));
}

std::vector<HeadlessDialogs::ShownAlert> HeadlessDialogs::shownAlerts() const {
    std::lock_guard lock(mutex_);
    return alerts_;
}

std::vector<OpenPanelSpec> HeadlessDialogs::shownOpenPanels() const {
    std::lock_guard lock(mutex_);
    return openPanels_;
}

std::vector<SavePanelSpec> HeadlessDialogs::shownSavePanels() const {
    std::lock_guard lock(mutex_);
    return savePanels_;
}

std::vector<std::shared_ptr<Window>> HeadlessDialogs::panelHosts() const {
    std::lock_guard lock(mutex_);
    return panelHosts_;
}

int HeadlessDialogs::beepCount() const {
    std::lock_guard lock(mutex_);
    return beeps_;
}

} // namespace tavomac::platform
