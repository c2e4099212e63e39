// Printing the page's HTML reports: a renderer that turns an HTML document
// into PDF data off screen, and a printer that prints PDF data through the
// print panel. Both answer on the main queue.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavomac::platform {

class MainQueue;
class Window;

enum class PaperOrientation { Portrait, Landscape };

// A size in points.
struct PageSize {
    double width = 0;
    double height = 0;
    bool operator==(const PageSize&) const = default;
};

// The staging page of an orientation: A4 at 96 points per inch,
// 794 × 1123 standing, 1123 × 794 lying.
inline PageSize stagingPageSize(PaperOrientation orientation) {
    return orientation == PaperOrientation::Landscape ? PageSize{1123, 794} : PageSize{794, 1123};
}

// The outcome of a rendering: PDF data, or the description of the loading
// or PDF-creation error.
struct PdfRenderResult {
    bool ok = false;
    std::string pdf;
    std::string error;
};

// A piece of work under way that can be called off: nothing more is
// reported after cancel(), and what it holds (a staging web view and its
// window, a print panel) is taken apart.
class PendingOperation {
public:
    virtual ~PendingOperation() = default;
    virtual void cancel() = 0;
};

class HtmlPdfRenderer {
public:
    virtual ~HtmlPdfRenderer() = default;
    // Loads `html` with no base address into a staging web view of `page`'s
    // size in a window that is never shown, then turns the whole document
    // into PDF, one staging page per PDF page. `completion` runs once, later,
    // on the main queue, unless the rendering is cancelled first.
    virtual std::shared_ptr<PendingOperation> render(const std::string& html, PageSize page,
                                                     std::function<void(const PdfRenderResult&)> completion) = 0;
};

struct PdfPrintSettings {
    std::string jobTitle;
    PaperOrientation orientation = PaperOrientation::Portrait;
    // Points on each side of the paper.
    double topMargin = 18, bottomMargin = 18, leftMargin = 18, rightMargin = 18;
    // Pages follow the document's own, each scaled to fit the printable area.
    bool automaticPagination = true;
    bool scaleToFit = true;
    // A page whose shape differs from the paper's is turned a quarter.
    bool automaticRotation = false;
    bool showsPrintPanel = true;
    bool showsProgressPanel = false;
};

// How a print request started.
enum class PrintStart {
    Started,         // the panel is up; the completion will follow
    InvalidDocument, // the data is not a PDF document
    Unavailable,     // no print operation could be made
};

struct PrintRequest {
    PrintStart start = PrintStart::Unavailable;
    std::shared_ptr<PendingOperation> operation; // while started
};

class PdfPrinter {
public:
    virtual ~PdfPrinter() = default;
    // Prints `pdf` with the print panel, modal for `host` (for the
    // application when there is none). When started, `completion` runs once,
    // later, on the main queue: true when the document was sent to the
    // printer, false when the panel was cancelled or printing failed.
    virtual PrintRequest print(const std::string& pdf, const PdfPrintSettings& settings, std::shared_ptr<Window> host,
                               std::function<void(bool printed)> completion) = 0;
};

// ---- Headless forms ---------------------------------------------------------------

// Renders every document as a small PDF of the staging size made with cairo
// (one page, the HTML's length written on it), or fails as scripted. Each
// rendering is recorded.
class FakeHtmlPdfRenderer final : public HtmlPdfRenderer {
public:
    explicit FakeHtmlPdfRenderer(MainQueue& mainQueue);
    std::shared_ptr<PendingOperation> render(const std::string& html, PageSize page,
                                             std::function<void(const PdfRenderResult&)> completion) override;

    // The next renderings fail with these descriptions, in order.
    void failNext(std::string error);
    // While held, renderings wait until release() completes them.
    void hold(bool held);
    void release();

    struct Rendering {
        std::string html;
        PageSize page;
        bool cancelled = false;
    };
    std::vector<Rendering> renderings() const;

    // A one-page PDF of `page`'s size.
    static std::string smallPdf(PageSize page, const std::string& text);

    struct State;

private:
    MainQueue& mainQueue_;
    std::shared_ptr<State> state_;
};

// Records every print request and answers from a queue of scripted
// outcomes (none left: the panel is cancelled). Data that does not begin
// with "%PDF-" is not a document.
class ScriptedPdfPrinter final : public PdfPrinter {
public:
    explicit ScriptedPdfPrinter(MainQueue& mainQueue);
    PrintRequest print(const std::string& pdf, const PdfPrintSettings& settings, std::shared_ptr<Window> host,
                       std::function<void(bool printed)> completion) override;

    void answer(bool printed);
    void setUnavailable(bool unavailable);

    struct Printed {
        std::string pdf;
        PdfPrintSettings settings;
        std::shared_ptr<Window> host;
    };
    std::vector<Printed> requests() const;

    struct State;

private:
    MainQueue& mainQueue_;
    std::shared_ptr<State> state_;
};

} // namespace tavomac::platform
