// Dialogs: alerts with accessory controls (application-modal or as a sheet of
// a window), open and save panels as sheets, and the system beep.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavomac::platform {

class Window;

enum class AlertStyle { Informational, Warning, Critical };

// An RGBA colour with components from 0 to 1 (the colour well's value).
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const Color&) const = default;
};

// One accessory control of an alert. Only the members of its kind are read.
struct AlertAccessory {
    enum class Kind { TextField, SecureTextField, PopUpButton, ColorWell, CheckBox };
    Kind kind = Kind::TextField;
    std::string text;                 // text field: initial text; check box: title
    std::string placeholder;          // text fields
    std::vector<std::string> items;   // pop-up button
    int selectedItem = 0;             // pop-up button
    Color color;                      // colour well
    bool checked = false;             // check box
    double width = 0, height = 0;     // points; 0 for the control's own size
    // Layout, for alerts that lay their controls out in rows (all optional):
    // a label before the control (right-aligned, small font, `labelWidth`
    // wide, `labelSpacing` from it), text right-aligned in a text field, and
    // a control put in the row of the one before it (AlertSpec::rowItemSpacing
    // apart, centred vertically).
    std::string label;
    double labelWidth = 0;
    double labelSpacing = 0;
    bool textAlignedRight = false;
    bool sharesPreviousRow = false;
};

struct AlertSpec {
    AlertStyle style = AlertStyle::Informational;
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons; // in order; the first is the default button
    std::vector<AlertAccessory> accessories;
    // The container of the accessories, in points (0: the controls' own
    // size); rows are stacked on the leading edge `rowSpacing` apart, or,
    // with `centresAccessories`, the one row is centred in the container.
    double accessoryWidth = 0, accessoryHeight = 0;
    double rowSpacing = 0;
    double rowItemSpacing = 0;
    bool centresAccessories = false;
};

// How an alert ended. `button` is the index in AlertSpec::buttons, or -1 when
// the alert was closed otherwise. `accessories` holds the controls' final
// values, in the order of AlertSpec::accessories.
struct AlertResponse {
    int button = -1;
    std::vector<AlertAccessory> accessories;
    // The container of the accessories, in points (0: the controls' own
    // size); rows are stacked on the leading edge `rowSpacing` apart, or,
    // with `centresAccessories`, the one row is centred in the container.
    double accessoryWidth = 0, accessoryHeight = 0;
    double rowSpacing = 0;
    double rowItemSpacing = 0;
    bool centresAccessories = false;
};

// A kind of file a panel offers: files of the MIME type `mimeType` ("video/*"
// takes every video type), and files whose name ends in ".<extension>" for
// one of `extensions` (any letter case).
struct FileTypeFilter {
    std::string mimeType;
    std::vector<std::string> extensions;
    bool operator==(const FileTypeFilter&) const = default;
};

struct OpenPanelSpec {
    std::string title;
    std::string message;
    std::string prompt;
    std::optional<std::string> directory;        // initial folder
    std::vector<std::string> allowedExtensions;  // empty: any file
    // Kinds of files offered, in order; with allowedExtensions too, a file
    // of either is offered. Both empty: any file.
    std::vector<FileTypeFilter> allowedContentTypes;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    bool canCreateDirectories = false;
};

struct SavePanelSpec {
    std::string title;
    std::string message;
    std::string prompt;
    std::optional<std::string> directory;
    std::string nameFieldStringValue;
    std::vector<std::string> allowedExtensions;
    bool canCreateDirectories = true;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Application-modal: returns when the user has answered, or with no
    // button (-1) when the application is asked to terminate meanwhile. The
    // alert stands over `parent` when there is one, else in the middle of
    // the screen.
    virtual AlertResponse runModalAlert(const AlertSpec& alert, std::shared_ptr<Window> parent = nullptr) = 0;
    // As a sheet of `host` (application-modal when there is no host); the
    // completion runs once, later, on the main queue.
    virtual void beginAlertSheet(const AlertSpec& alert, std::shared_ptr<Window> host,
                                 std::function<void(const AlertResponse&)> completion) = 0;
    // Chosen paths, or nothing when cancelled.
    virtual void beginOpenPanel(const OpenPanelSpec& panel, std::shared_ptr<Window> host,
                                std::function<void(std::optional<std::vector<std::string>>)> completion) = 0;
    virtual void beginSavePanel(const SavePanelSpec& panel, std::shared_ptr<Window> host,
                                std::function<void(std::optional<std::string>)> completion) = 0;
    virtual void beep() = 0;
    // The theme's colour of label text; the headless dialogs have a fixed
    // one (black at 85 % opacity).
    virtual Color labelColor() const { return Color{0, 0, 0, 0.85}; }
};

} // namespace tavomac::platform
