// HTML reports into PDF with WebKit, and PDF printing with GTK and poppler.
//
// Rendering: a staging web view in a window that is never mapped loads the
// HTML with no base address; once loaded, WebKit's print operation prints
// it, with no dialog, to a PDF file ("Print to File": A4 in the
// orientation, no margins), which is read back and removed. A4 at 96 CSS
// pixels per inch is the staging size, so the report is laid out at the
// staging width and cut into staging-sized pages.
//
// Printing: poppler opens the PDF; a GtkPrintOperation with its dialog asks
// for one page per PDF page and poppler draws each, scaled to fit the
// printable area inside the margins and turned a quarter when asked and
// its shape differs from the paper's.
#include "app/platform/desktop/desktop_platform.h"
#include "app/platform/desktop/gtk_widgets.h"
#include "app/platform/paths.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include <poppler.h>

namespace tavomac::platform {

namespace {

// The staging views share one session that keeps nothing on disk.
WebKitNetworkSession* stagingNetworkSession() {
    // Made on first use and kept for the life of the process; every staging view built by begin
    // passes it as its "network-session" property, so renderings share one session and leave no
    // cookies or cache on disk.
    static WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
    return session;
}

// Signal handlers reach their object through a box holding a weak reference,
// freed with the connection, so a late signal after a cancel finds nothing.
template <typename T>
struct WeakBox {
    // Only a weak reference, so a signal connection never keeps its StagedRendering or PrintingPdf
    // alive; once the owner drops its shared pointer, unbox yields null and the handler returns
    // without acting.
    std::weak_ptr<T> target;
    // Destroy notify for g_signal_connect_data: GLib calls it when the handler is disconnected or
    // the instance is finalised, which deletes the box once per connection.
    static void free(gpointer box, GClosure*) { delete static_cast<WeakBox*>(box); }
};

// Connects `callback` with a fresh box as its user data and returns the handler id, which tearDown
// later passes to g_signal_handler_disconnect, freeing the box as well.
template <typename T>
gulong connectWeak(gpointer instance, const char* signal, GCallback callback, const std::shared_ptr<T>& target) {
    return g_signal_connect_data(instance, signal, callback, new WeakBox<T>{target}, &WeakBox<T>::free,
                                 GConnectFlags(0));
}

// Recovers the object from the user data GLib hands back; null once the owner is gone, so every
// handler checks the result before using it.
template <typename T>
std::shared_ptr<T> unbox(gpointer box) {
    return static_cast<WeakBox<T>*>(box)->target.lock();
}

// An A4 setup with the same margin, in points, on all four sides; the caller owns the returned
// reference and unrefs it. Rendering passes 0, printing passes the top margin and then overrides
// the other three.
GtkPageSetup* a4PageSetup(PaperOrientation orientation, double margin) {
    GtkPageSetup* setup = gtk_page_setup_new();
    GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
    gtk_page_setup_set_paper_size(setup, a4);
    gtk_paper_size_free(a4);
    gtk_page_setup_set_orientation(setup, orientation == PaperOrientation::Landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE
                                                                                     : GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_top_margin(setup, margin, GTK_UNIT_POINTS);
    gtk_page_setup_set_bottom_margin(setup, margin, GTK_UNIT_POINTS);
    gtk_page_setup_set_left_margin(setup, margin, GTK_UNIT_POINTS);
    gtk_page_setup_set_right_margin(setup, margin, GTK_UNIT_POINTS);
    return setup;
}

// ---- One staged rendering -----------------------------------------------------------

class StagedRendering final : public PendingOperation, public std::enable_shared_from_this<StagedRendering> {
public:
    // Only stores the completion: the staging needs shared_from_this, so it is built in begin,
    // after make_shared has finished.
    StagedRendering(MainQueue& mainQueue, std::function<void(const PdfRenderResult&)> completion)
        : mainQueue_(mainQueue), completion_(std::move(completion)) {}
    // A rendering dropped before it finished still gives back its window, view, print operation
    // and temporary file; tearDown checks each member, so a second call does nothing.
    ~StagedRendering() override { tearDown(); }

    // Must run on an object owned by a shared_ptr. The window is never presented; its default size
    // and the view's size request are the page size, so WebKit lays the report out at the page
    // width.
    void begin(const std::string& html, PageSize page, PaperOrientation orientation) {
        orientation_ = orientation;
        window_ = GTK_WINDOW(gtk_window_new());
        g_object_ref_sink(window_);
        gtk_window_set_decorated(window_, FALSE);
        gtk_window_set_default_size(window_, static_cast<int>(page.width), static_cast<int>(page.height));
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", stagingNetworkSession(), nullptr));
        g_object_ref_sink(view_);
        gtk_widget_set_size_request(GTK_WIDGET(view_), static_cast<int>(page.width), static_cast<int>(page.height));
        gtk_window_set_child(window_, GTK_WIDGET(view_));
        auto self = shared_from_this();
        // Both load handlers go through weak boxes; cancel and finish disconnect them in tearDown,
        // so no load event arriving later can start a print.
        loadChanged_ = connectWeak(view_, "load-changed", G_CALLBACK(&StagedRendering::onLoadChanged), self);
        loadFailed_ = connectWeak(view_, "load-failed", G_CALLBACK(&StagedRendering::onLoadFailed), self);
        // Loading is asynchronous: the outcome arrives through load-changed or load-failed, never
        // inside this call.
        webkit_web_view_load_html(view_, html.c_str(), nullptr);
    }

    // Setting done_ first makes any later finish return early, so a cancelled rendering never
    // calls its completion.
    void cancel() override {
        done_ = true;
        tearDown();
    }

private:
    // WebKit can still report LOAD_FINISHED after load-failed; failedLoad_ keeps a failed load
    // from being printed, and print ignores repeated calls.
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer box) {
        auto self = unbox<StagedRendering>(box);
        if (self && event == WEBKIT_LOAD_FINISHED && !self->failedLoad_) self->print();
    }

    // Returning TRUE stops WebKit's own handling of the failure; finish reports WebKit's message,
    // or a fixed text when there is no error.
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer box) {
        if (auto self = unbox<StagedRendering>(box)) {
            self->failedLoad_ = true;
            self->finish({false, {}, error != nullptr ? error->message : "Erreur de chargement."});
        }
        return TRUE;
    }

    // Reads the whole printed file back. A read error other than end of file fails; content that
    // does not begin with "%PDF-" fails too, so an empty file counts as a failed creation;
    // anything else is the result.
    static void onPrintFinished(WebKitPrintOperation*, gpointer box) {
        auto self = unbox<StagedRendering>(box);
        if (!self || self->done_) return;
        std::ifstream in(self->file_, std::ios::binary);
        std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof())
            self->finish({false, {}, "Lecture du PDF impossible."});
        else if (pdf.rfind("%PDF-", 0) != 0)
            self->finish({false, {}, "Création du PDF impossible."});
        else
            self->finish({true, std::move(pdf), {}});
    }

    // Connected with G_CONNECT_AFTER, so it runs after onPrintFinished has read the file; it holds
    // its own copy of the path and works even when the rendering is already gone.
    static void removePrintedFile(WebKitPrintOperation*, gpointer data) {
        ::unlink(static_cast<const std::string*>(data)->c_str());
    }

    // Reports WebKit's error message, or a fixed text when none is given.
    static void onPrintFailed(WebKitPrintOperation*, GError* error, gpointer box) {
        if (auto self = unbox<StagedRendering>(box))
            self->finish({false, {}, error != nullptr ? error->message : "Création du PDF impossible."});
    }

    // Runs once: a second LOAD_FINISHED finds print_ set, and a finished or cancelled rendering
    // finds done_ set.
    void print() {
        if (done_ || print_ != nullptr) return;
        // A private file for WebKit to print into.
        std::string pattern = (temporaryFolder() / "tavomac-report-XXXXXX.pdf").string();
        // The suffix length 4 keeps ".pdf" while the six X's are replaced; the file is created
        // here so the name is taken, then closed because WebKit writes to it through the output
        // URI.
        const int fd = ::mkstemps(pattern.data(), 4);
        if (fd < 0) return finish({false, {}, "Création du PDF impossible."});
        ::close(fd);
        // Set before printing starts so tearDown removes the file even if the rendering ends
        // before WebKit reports.
        file_ = pattern;
        GtkPrintSettings* settings = gtk_print_settings_new();
        // The "Print to File" printer with the pdf format and an output URI makes GTK write the
        // pages into the temporary file instead of sending them to a printer.
        gtk_print_settings_set_printer(settings, "Print to File");
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gchar* uri = g_filename_to_uri(file_.c_str(), nullptr, nullptr);
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
        g_free(uri);
        GtkPageSetup* setup = a4PageSetup(orientation_, 0);
        // The orientation is copied from the page setup into the settings as well, so both carry
        // the same one.
        gtk_print_settings_set_orientation(settings, gtk_page_setup_get_orientation(setup));
        print_ = webkit_print_operation_new(view_);
        webkit_print_operation_set_print_settings(print_, settings);
        webkit_print_operation_set_page_setup(print_, setup);
        g_object_unref(settings);
        g_object_unref(setup);
        auto self = shared_from_this();
        printFinished_ = connectWeak(print_, "finished", G_CALLBACK(&StagedRendering::onPrintFinished), self);
        printFailed_ = connectWeak(print_, "failed", G_CALLBACK(&StagedRendering::onPrintFailed), self);
        // After the report is read, or when the rendering was called off
        // meanwhile (WebKit prints on), the file goes, whatever happened.
        auto* file = new std::string(file_);
        // The id of this connection is not kept, so tearDown leaves it in place and the file is
        // removed even after a cancel; the closure's destroy notify deletes the path copy.
        g_signal_connect_data(print_, "finished", G_CALLBACK(&StagedRendering::removePrintedFile), file,
                              [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); },
                              G_CONNECT_AFTER);
        webkit_print_operation_print(print_);
    }

    // Reports once, later on the main queue; the staging is taken apart at once.
    void finish(PdfRenderResult result) {
        // Sets done_ before tearDown so only the first outcome is reported, and posts the
        // completion to the main queue so it never runs inside a WebKit signal handler; the weak
        // pointer drops the report if the owner let go in the meantime.
        if (done_) return;
        done_ = true;
        tearDown();
        std::weak_ptr<StagedRendering> weakSelf = shared_from_this();
        mainQueue_.async([weakSelf, result = std::move(result)] {
            // A rendering dropped by its owner reports nothing.
            if (auto self = weakSelf.lock()) self->completion_(result);
        });
    }

    // Order matters: handlers are disconnected before anything is released, loading is stopped,
    // the view is detached before the window is destroyed and unreffed only afterwards, and the
    // file goes last.
    void tearDown() {
        if (print_ != nullptr) {
            g_signal_handler_disconnect(print_, printFinished_);
            g_signal_handler_disconnect(print_, printFailed_);
            g_object_unref(print_);
            print_ = nullptr;
        }
        if (view_ != nullptr) {
            g_signal_handler_disconnect(view_, loadChanged_);
            g_signal_handler_disconnect(view_, loadFailed_);
            webkit_web_view_stop_loading(view_);
        }
        if (window_ != nullptr) {
            // Detaching the child keeps the window's destruction from taking the view with it
            // while this object still holds a reference.
            gtk_window_set_child(window_, nullptr);
            gtk_window_destroy(window_);
            g_object_unref(window_);
            window_ = nullptr;
        }
        if (view_ != nullptr) {
            g_object_unref(view_);
            view_ = nullptr;
        }
        // Covers a rendering that ends before WebKit's finished signal; removePrintedFile covers
        // the file when the signal comes later.
        if (!file_.empty()) {
            ::unlink(file_.c_str());
            file_.clear();
        }
    }

    MainQueue& mainQueue_;
    std::function<void(const PdfRenderResult&)> completion_;
    PaperOrientation orientation_ = PaperOrientation::Portrait;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitPrintOperation* print_ = nullptr;
    gulong loadChanged_ = 0, loadFailed_ = 0, printFinished_ = 0, printFailed_ = 0;
    std::string file_;
    // Set by onLoadFailed; checked in onLoadChanged so a failed load never reaches print.
    bool failedLoad_ = false;
    // Set by cancel or by the first finish; afterwards nothing is reported and print does nothing.
    bool done_ = false;
};

// ---- One print operation ------------------------------------------------------------

class PrintingPdf final : public PendingOperation, public std::enable_shared_from_this<PrintingPdf> {
public:
    // Takes over the caller's reference to `document`; the destructor releases it.
    PrintingPdf(MainQueue& mainQueue, PopplerDocument* document, PdfPrintSettings settings,
                std::function<void(bool)> completion)
        : mainQueue_(mainQueue), document_(document), settings_(std::move(settings)),
          completion_(std::move(completion)) {}
    // Disconnects every handler whose data is box_ (draw-page and done); draw-page's destroy
    // notify then frees the shared box.
    ~PrintingPdf() override {
        if (operation_ != nullptr) {
            g_signal_handlers_disconnect_matched(operation_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, box_);
            g_object_unref(operation_);
        }
        g_object_unref(document_);
    }

    // Returns false only when no operation can be created. Pages are counted from the PDF, at
    // least one: a document with no pages still prints one page, which onDrawPage leaves blank.
    bool begin(GtkWindow* parent) {
        operation_ = gtk_print_operation_new();
        if (operation_ == nullptr) return false;
        GtkPrintSettings* printSettings = gtk_print_settings_new();
        GtkPageSetup* setup = a4PageSetup(settings_.orientation, settings_.topMargin);
        gtk_page_setup_set_bottom_margin(setup, settings_.bottomMargin, GTK_UNIT_POINTS);
        gtk_page_setup_set_left_margin(setup, settings_.leftMargin, GTK_UNIT_POINTS);
        gtk_page_setup_set_right_margin(setup, settings_.rightMargin, GTK_UNIT_POINTS);
        gtk_print_settings_set_orientation(printSettings, gtk_page_setup_get_orientation(setup));
        gtk_print_operation_set_print_settings(operation_, printSettings);
        gtk_print_operation_set_default_page_setup(operation_, setup);
        g_object_unref(printSettings);
        g_object_unref(setup);
        gtk_print_operation_set_job_name(operation_, settings_.jobTitle.c_str());
        gtk_print_operation_set_n_pages(operation_, std::max(1, poppler_document_get_n_pages(document_)));
        // With use_full_page FALSE, the cairo origin in draw-page lies at the corner of the
        // printable area inside the margins.
        gtk_print_operation_set_use_full_page(operation_, FALSE);
        gtk_print_operation_set_unit(operation_, GTK_UNIT_POINTS);
        gtk_print_operation_set_show_progress(operation_, settings_.showsProgressPanel);
        gtk_print_operation_set_allow_async(operation_, TRUE);
        auto self = shared_from_this();
        // One box serves both handlers, but only the draw-page connection frees it; box_ keeps it
        // so the destructor can match both handlers by their data.
        auto* box = new WeakBox<PrintingPdf>{self};
        box_ = box;
        g_signal_connect_data(operation_, "draw-page", G_CALLBACK(&PrintingPdf::onDrawPage), box,
                              &WeakBox<PrintingPdf>::free, GConnectFlags(0));
        g_signal_connect(operation_, "done", G_CALLBACK(&PrintingPdf::onDone), box);
        GError* error = nullptr;
        const auto action =
            settings_.showsPrintPanel ? GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG : GTK_PRINT_OPERATION_ACTION_PRINT;
        // With allow_async, GTK can return IN_PROGRESS and report through done later; otherwise
        // the result is known here. Only APPLY counts as printed, so a cancel or an error reports
        // false.
        const auto result = gtk_print_operation_run(operation_, action, parent, &error);
        if (error != nullptr) g_error_free(error);
        // Without the asynchronous path the result is known now.
        if (result != GTK_PRINT_OPERATION_RESULT_IN_PROGRESS) finish(result == GTK_PRINT_OPERATION_RESULT_APPLY);
        return true;
    }

    // done_ stops any later report; the operation stays held until the destructor releases it.
    void cancel() override {
        done_ = true;
        if (operation_ != nullptr) gtk_print_operation_cancel(operation_);
    }

private:
    // Example with 36-point margins: a landscape page of 842 by 595 in a portrait area of 523 by
    // 770 is turned, drawn as 595 by 842, and scaled by min(523/595, 770/842) ≈ 0.879; the
    // translation by 595 then the quarter turn puts the page's top edge along the area's right
    // side.
    static void onDrawPage(GtkPrintOperation*, GtkPrintContext* context, int index, gpointer box) {
        auto self = unbox<PrintingPdf>(box);
        if (!self) return;
        // GTK's zero-based page index is the one poppler expects; a page poppler cannot give is
        // left blank.
        PopplerPage* page = poppler_document_get_page(self->document_, index);
        if (page == nullptr) return;
        double width = 0, height = 0;
        poppler_page_get_size(page, &width, &height);
        const double areaWidth = gtk_print_context_get_width(context);
        const double areaHeight = gtk_print_context_get_height(context);
        const bool turn = self->settings_.automaticRotation && width > 0 && height > 0 &&
                          (width > height) != (areaWidth > areaHeight);
        const double drawnWidth = turn ? height : width;
        const double drawnHeight = turn ? width : height;
        // Without scaleToFit the page keeps its natural size and may run past the printable area.
        double scale = 1;
        if (self->settings_.scaleToFit && drawnWidth > 0 && drawnHeight > 0)
            scale = std::min(areaWidth / drawnWidth, areaHeight / drawnHeight);
        cairo_t* cr = gtk_print_context_get_cairo_context(context);
        // Save and restore keep this page's scale and rotation from reaching later drawing on the
        // shared context.
        cairo_save(cr);
        cairo_scale(cr, scale, scale);
        if (turn) {
            cairo_translate(cr, height, 0);
            cairo_rotate(cr, M_PI / 2);
        }
        poppler_page_render_for_printing(page, cr);
        cairo_restore(cr);
        g_object_unref(page);
    }

    // GTK's final word on the operation; only APPLY means the job was sent.
    static void onDone(GtkPrintOperation*, GtkPrintOperationResult result, gpointer box) {
        if (auto self = unbox<PrintingPdf>(box)) self->finish(result == GTK_PRINT_OPERATION_RESULT_APPLY);
    }

    // Reports once and later on the main queue; an operation its owner has dropped reports
    // nothing.
    void finish(bool printed) {
        if (done_) return;
        done_ = true;
        std::weak_ptr<PrintingPdf> weakSelf = shared_from_this();
        mainQueue_.async([weakSelf, printed] {
            if (auto self = weakSelf.lock()) self->completion_(printed);
        });
    }

    MainQueue& mainQueue_;
    PopplerDocument* document_;
    const PdfPrintSettings settings_;
    std::function<void(bool)> completion_;
    GtkPrintOperation* operation_ = nullptr;
    gpointer box_ = nullptr;
    bool done_ = false;
};

} // namespace

DesktopHtmlPdfRenderer::DesktopHtmlPdfRenderer(MainQueue& mainQueue) : mainQueue_(mainQueue) {}

// The returned rendering is the caller's handle: every callback holds only weak references, so the
// completion arrives only while the caller keeps it. A page wider than tall is landscape, e.g.
// 1123 by 794; a square page is portrait.
std::shared_ptr<PendingOperation> DesktopHtmlPdfRenderer::render(const std::string& html, PageSize page,
                                                                 std::function<void(const PdfRenderResult&)> completion) {
    auto rendering = std::make_shared<StagedRendering>(mainQueue_, std::move(completion));
    rendering->begin(html, page, page.width > page.height ? PaperOrientation::Landscape : PaperOrientation::Portrait);
    return rendering;
}

DesktopPdfPrinter::DesktopPdfPrinter(MainQueue& mainQueue) : mainQueue_(mainQueue) {}

// The PDF is copied into GBytes for poppler; anything poppler cannot open gives InvalidDocument.
// Only a DesktopWindow host gives the dialog a parent, and the returned operation must be kept for
// its completion to be called.
PrintRequest DesktopPdfPrinter::print(const std::string& pdf, const PdfPrintSettings& settings,
                                      std::shared_ptr<Window> host, std::function<void(bool printed)> completion) {
    GBytes* bytes = g_bytes_new(pdf.data(), pdf.size());
    GError* error = nullptr;
    PopplerDocument* document = poppler_document_new_from_bytes(bytes, nullptr, &error);
    g_bytes_unref(bytes);
    if (error != nullptr) g_error_free(error);
    if (document == nullptr) return {PrintStart::InvalidDocument, nullptr};
    auto printing = std::make_shared<PrintingPdf>(mainQueue_, document, settings, std::move(completion));
    auto* desktop = dynamic_cast<DesktopWindow*>(host.get());
    if (!printing->begin(desktop != nullptr ? desktop->gtkWindow() : nullptr)) return {PrintStart::Unavailable, nullptr};
    return {PrintStart::Started, printing};
}

} // namespace tavomac::platform
