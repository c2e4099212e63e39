// Headless dialogs: every dialog shown is recorded, and answered from a queue
// of scripted answers (a dialog with no scripted answer left is cancelled).
// Sheets and panels complete on the main queue, as their real forms do.
#pragma once

#include "app/platform/dialogs.h"

#include <deque>
#include <mutex>

namespace tavomac::platform {

class MainQueue;

class HeadlessDialogs final : public Dialogs {
public:
    explicit HeadlessDialogs(MainQueue& mainQueue);

    AlertResponse runModalAlert(const AlertSpec& alert, std::shared_ptr<Window> parent = nullptr) override;
    void beginAlertSheet(const AlertSpec& alert, std::shared_ptr<Window> host,
                         std::function<void(const AlertResponse&)> completion) override;
    void beginOpenPanel(const OpenPanelSpec& panel, std::shared_ptr<Window> host,
                        std::function<void(std::optional<std::vector<std::string>>)> completion) override;
    void beginSavePanel(const SavePanelSpec& panel, std::shared_ptr<Window> host,
                        std::function<void(std::optional<std::string>)> completion) override;
    void beep() override;

    // Scripted answers, used in order. An alert answer may leave
    // `accessories` empty: the controls then keep the values of the alert's own description.
    void answerAlert(AlertResponse response);
    void answerOpenPanel(std::optional<std::vector<std::string>> paths);
    void answerSavePanel(std::optional<std::string> path);

    // Run while a modal alert is up, before it is answered: what the real
    // alert's own loop would deliver meanwhile (a timer, a process's end).
    void whileModalAlertShown(std::function<void()> events);

    // Records. A modal alert's host is the parent it was given.
    struct ShownAlert { AlertSpec spec; bool sheet; std::shared_ptr<Window> host; };
    std::vector<ShownAlert> shownAlerts() const;
    std::vector<OpenPanelSpec> shownOpenPanels() const;
    std::vector<SavePanelSpec> shownSavePanels() const;
    std::vector<std::shared_ptr<Window>> panelHosts() const;
    int beepCount() const;

private:
    AlertResponse nextAlertAnswer(const AlertSpec& alert);

    MainQueue& mainQueue_;
    mutable std::mutex mutex_;
    std::deque<AlertResponse> alertAnswers_;
    std::deque<std::optional<std::vector<std::string>>> openAnswers_;
    std::deque<std::optional<std::string>> saveAnswers_;
    std::vector<ShownAlert> alerts_;
    std::vector<OpenPanelSpec> openPanels_;
    std::vector<SavePanelSpec> savePanels_;
    std::vector<std::shared_ptr<Window>> panelHosts_;
    int beeps_ = 0;
    std::function<void()> whileModal_;
};

} // namespace tavomac::platform
