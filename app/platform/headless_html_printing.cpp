// The headless renderer and printer: a PDF made with cairo, and print
// requests recorded and answered as scripted, both on the main queue.
#include "app/platform/html_printing.h"

#include "app/platform/main_queue.h"

#include <deque>
#include <mutex>

#include <cairo-pdf.h>
#include <cairo.h>

namespace tavomac::platform {

namespace {

// cairo write callback: it appends each chunk of PDF output to the std::string passed as closure,
// so the whole document ends up in memory. It never reports a failure.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A pending piece of work that only remembers that it was called off.
struct Cancellable final : PendingOperation {
    std::function<void()> onCancel;
    bool cancelled = false;
    // A second cancel returns early, so onCancel runs at most once.
    void cancel() override {
        if (cancelled) return;
        cancelled = true;
        if (onCancel) onCancel();
    }
};

} // namespace

// ---- Renderer -------------------------------------------------------------------

struct FakeHtmlPdfRenderer::State {
    std::mutex mutex;
    // Scripted error messages, consumed one per render call, in order.
    std::deque<std::string> failures;
    // While true, new renderings park their completions in waiting instead of posting them to the
    // main queue.
    bool held = false;
    // One entry per render call, in call order. A rendering's position here is the index its
    // cancel callback captures.
    std::vector<Rendering> renderings;
    // Held renderings, completed by release().
    std::vector<std::function<void()>> waiting;
};

// State is shared-owned, so pending cancel closures can hold a weak_ptr that does nothing once the
// renderer is gone.
FakeHtmlPdfRenderer::FakeHtmlPdfRenderer(MainQueue& mainQueue)
    : mainQueue_(mainQueue), state_(std::make_shared<State>()) {}

std::string FakeHtmlPdfRenderer::smallPdf(PageSize page, const std::string& text) {
    std::string pdf;
    // The page size is passed straight to cairo, which measures PDF surfaces in points.
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendToString, &pdf, page.width, page.height);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    // The text starts 36 points from the left edge, with its baseline 48 points from the top.
    cairo_move_to(cr, 36, 48);
    cairo_show_text(cr, text.c_str());
    cairo_show_page(cr);
    cairo_destroy(cr);
    // Finishing the surface flushes the remaining PDF bytes through appendToString before pdf is
    // returned.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return pdf;
}

std::shared_ptr<PendingOperation> FakeHtmlPdfRenderer::render(const std::string& html, PageSize page,
                                                              std::function<void(const PdfRenderResult&)> completion) {
    auto operation = std::make_shared<Cancellable>();
    std::size_t index;
    PdfRenderResult result;
    bool held;
    {
        std::lock_guard lock(state_->mutex);
        // The index is taken under the same lock as the push, so concurrent renders get distinct
        // slots.
        index = state_->renderings.size();
        state_->renderings.push_back({html, page, false});
        if (!state_->failures.empty()) {
            result.error = state_->failures.front();
            state_->failures.pop_front();
        } else {
            result.ok = true;
        }
        held = state_->held;
    }
    // The PDF is built outside the lock, and only for a successful render. For 1234 bytes of HTML
    // the page reads "HTML: 1234 bytes".
    if (result.ok) result.pdf = smallPdf(page, "HTML: " + std::to_string(html.size()) + " bytes");
    std::weak_ptr<State> weakState = state_;
    // Cancelling marks the recorded rendering as cancelled. Through weakState, a cancel that comes
    // after the renderer is destroyed does nothing.
    operation->onCancel = [weakState, index] {
        if (auto state = weakState.lock()) {
            std::lock_guard lock(state->mutex);
            state->renderings[index].cancelled = true;
        }
    };
    std::weak_ptr<Cancellable> weakOperation = operation;
    // The completion holds only a weak reference to the operation. If the caller drops the
    // returned handle, or cancels it, before the main queue runs this, the completion is skipped.
    auto complete = [weakOperation, result, completion = std::move(completion)] {
        auto alive = weakOperation.lock();
        if (!alive || alive->cancelled) return;
        completion(result);
    };
    // held was read under the first lock, so calling hold() after that point does not affect this
    // render.
    if (held) {
        std::lock_guard lock(state_->mutex);
        state_->waiting.push_back(std::move(complete));
    } else {
        mainQueue_.async(std::move(complete));
    }
    return operation;
}

void FakeHtmlPdfRenderer::failNext(std::string error) {
    std::lock_guard lock(state_->mutex);
    state_->failures.push_back(std::move(error));
}

void FakeHtmlPdfRenderer::hold(bool held) {
    std::lock_guard lock(state_->mutex);
    state_->held = held;
}

// Swaps the parked list out under the lock and posts it outside the lock. The completions still
// run only when the main queue is drained, in render order. held is left as it is.
void FakeHtmlPdfRenderer::release() {
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(state_->mutex);
        waiting.swap(state_->waiting);
    }
    for (auto& complete : waiting) mainQueue_.async(std::move(complete));
}

std::vector<FakeHtmlPdfRenderer::Rendering> FakeHtmlPdfRenderer::renderings() const {
    std::lock_guard lock(state_->mutex);
    return state_->renderings;
}

// ---- Printer ----------------------------------------------------------------------

struct ScriptedPdfPrinter::State {
    std::mutex mutex;
    // Scripted printed or not-printed results. With none left, a started print completes with
    // false.
    std::deque<bool> answers;
    bool unavailable = false;
    std::vector<Printed> requests;
};

ScriptedPdfPrinter::ScriptedPdfPrinter(MainQueue& mainQueue)
    : mainQueue_(mainQueue), state_(std::make_shared<State>()) {}

PrintRequest ScriptedPdfPrinter::print(const std::string& pdf, const PdfPrintSettings& settings,
                                       std::shared_ptr<Window> host, std::function<void(bool printed)> completion) {
    bool printed = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->requests.push_back({pdf, settings, host});
        // Requests are recorded before they are checked, so rejected ones also appear in
        // requests(). A document without the %PDF- prefix is rejected before the unavailable
        // check, and neither rejection consumes a scripted answer.
        if (pdf.rfind("%PDF-", 0) != 0) return {PrintStart::InvalidDocument, nullptr};
        if (state_->unavailable) return {PrintStart::Unavailable, nullptr};
        if (!state_->answers.empty()) {
            printed = state_->answers.front();
            state_->answers.pop_front();
        }
    }
    auto operation = std::make_shared<Cancellable>();
    std::weak_ptr<Cancellable> weakOperation = operation;
    // Follows the same weak-handle rule as rendering: dropping or cancelling the returned
    // operation suppresses the completion.
    mainQueue_.async([weakOperation, printed, completion = std::move(completion)] {
        auto alive = weakOperation.lock();
        if (!alive || alive->cancelled) return;
        completion(printed);
    });
    return {PrintStart::Started, operation};
}

void ScriptedPdfPrinter::answer(bool printed) {
    std::lock_guard lock(state_->mutex);
    state_->answers.push_back(printed);
}

void ScriptedPdfPrinter::setUnavailable(bool unavailable) {
    std::lock_guard lock(state_->mutex);
    state_->unavailable = unavailable;
}

std::vector<ScriptedPdfPrinter::Printed> ScriptedPdfPrinter::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

} // namespace tavomac::platform
