#include "app/platform/pdf_document.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <glib.h>
#include <poppler.h>

// qpdf hands out standard shared pointers (no transitional PointerHolder).
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <cstdio>

namespace tavomac::platform {

namespace {

// Latin-1 bytes as UTF-8 text: every byte is the code point of its value.
std::string latin1ToUtf8(const unsigned char* bytes, std::size_t size) {
    std::string text;
    text.reserve(size + size / 8);
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char byte = bytes[i];
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// A stream's data with its filters decoded, as text; the empty text when it
// cannot be read.
std::string streamText(QPDFObjectHandle stream) {
    try {
        auto data = stream.getStreamData(qpdf_dl_generalized);
        if (!data) return {};
        return latin1ToUtf8(data->getBuffer(), data->getSize());
    } catch (...) {
        return {};
    }
}

// The "Contents" object as text: a stream, an array of streams joined by
// line feeds (an element that cannot be read counts as empty), or nothing.
std::string contentsText(QPDFObjectHandle contents) {
    try {
        if (contents.isStream()) return streamText(contents);
        if (contents.isArray()) {
            std::string text;
            const int count = contents.getArrayNItems();
            for (int i = 0; i < count; ++i) {
                if (i > 0) text += '\n';
                try {
                    text += contentsText(contents.getArrayItem(i));
                } catch (...) {
                }
            }
            return text;
        }
    } catch (...) {
    }
    return {};
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::string PdfPageText::text() const {
    std::string joined;
    for (const auto& character : characters) joined += character;
    return joined;
}

struct PdfDocument::Impl {
    PopplerDocument* document = nullptr;
    // The raw-content reader, opened at its first use.
    mutable std::unique_ptr<QPDF> qpdf;
    mutable bool qpdfFailed = false;
    mutable std::vector<QPDFPageObjectHelper> qpdfPages;

    ~Impl() {
        if (document) g_object_unref(document);
    }

    PopplerPage* page(int index) const {
        if (!document || index < 0 || index >= poppler_document_get_n_pages(document)) return nullptr;
        return poppler_document_get_page(document, index);
    }

    bool openQpdf(const std::string& path) const {
        if (qpdf) return true;
        if (qpdfFailed) return false;
        try {
            auto reader = std::make_unique<QPDF>();
            reader->setSuppressWarnings(true);
            reader->processFile(path.c_str());
            qpdfPages = QPDFPageDocumentHelper(*reader).getAllPages();
            qpdf = std::move(reader);
            return true;
        } catch (...) {
            qpdfFailed = true;
            return false;
        }
    }
};

// A page reference released at the end of its scope.
struct PageRef {
    PopplerPage* page;
    explicit PageRef(PopplerPage* p) : page(p) {}
    ~PageRef() {
        if (page) g_object_unref(page);
    }
    PageRef(const PageRef&) = delete;
    PageRef& operator=(const PageRef&) = delete;
};

std::shared_ptr<PdfDocument> PdfDocument::load(const std::string& path) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
        g_clear_error(&error);
        return nullptr;
    }
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    if (!document) {
        g_clear_error(&error);
        return nullptr;
    }
    std::shared_ptr<PdfDocument> loaded(new PdfDocument());
    loaded->impl_ = std::make_unique<Impl>();
    loaded->impl_->document = document;
    loaded->path_ = path;
    return loaded;
}

PdfDocument::~PdfDocument() = default;

int PdfDocument::pageCount() const {
    return poppler_document_get_n_pages(impl_->document);
}

std::optional<std::string> PdfDocument::title() const {
    gchar* title = poppler_document_get_title(impl_->document);
    if (!title) return std::nullopt;
    std::string text = title;
    g_free(title);
    return text;
}

std::optional<PdfRect> PdfDocument::mediaBox(int pageIndex) const {
    PageRef page(impl_->page(pageIndex));
    if (!page.page) return std::nullopt;
    PdfRect box;
    poppler_page_get_size(page.page, &box.width, &box.height);
    return box;
}

std::optional<std::string> PdfDocument::pageText(int pageIndex) const {
    PageRef page(impl_->page(pageIndex));
    if (!page.page) return std::nullopt;
    gchar* text = poppler_page_get_text(page.page);
    if (!text) return std::nullopt;
    std::string result = text;
    g_free(text);
    return result;
}

std::optional<PdfPageText> PdfDocument::pageTextLayout(int pageIndex) const {
    PageRef page(impl_->page(pageIndex));
    if (!page.page) return std::nullopt;
    gchar* text = poppler_page_get_text(page.page);
    if (!text) return std::nullopt;
    PdfPageText layout;
    for (const gchar* p = text; *p; p = g_utf8_next_char(p)) layout.characters.emplace_back(p, g_utf8_next_char(p) - p);
    g_free(text);

    PopplerRectangle* rectangles = nullptr;
    guint count = 0;
    if (poppler_page_get_text_layout(page.page, &rectangles, &count)) {
        layout.boxes.reserve(count);
        for (guint i = 0; i < count; ++i) {
            const auto& r = rectangles[i];
            layout.boxes.push_back(PdfRect{std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::fabs(r.x2 - r.x1),
                                           std::fabs(r.y2 - r.y1)});
        }
        g_free(rectangles);
    }
    // The layout and the text count the same characters; should they ever
    // differ, the characters without a box get an empty one.
    layout.boxes.resize(layout.characters.size());

    GList* attributes = poppler_page_get_text_attributes(page.page);
    for (GList* item = attributes; item; item = item->next) {
        const auto* a = static_cast<PopplerTextAttributes*>(item->data);
        if (a->start_index < 0 || a->end_index < a->start_index) continue;
        PdfTextAttributes run;
        run.start = static_cast<std::size_t>(a->start_index);
        run.end = static_cast<std::size_t>(a->end_index);
        if (a->font_name) run.fontName = std::string(a->font_name);
        run.fontSize = a->font_size;
        run.color = PdfColor{a->color.red / 65535.0, a->color.green / 65535.0, a->color.blue / 65535.0};
        layout.attributes.push_back(std::move(run));
    }
    poppler_page_free_text_attributes(attributes);
    return layout;
}

std::optional<std::string> PdfDocument::pageContentStreamText(int pageIndex) const {
    if (pageIndex < 0 || !impl_->openQpdf(path_)) return std::nullopt;
    if (static_cast<std::size_t>(pageIndex) >= impl_->qpdfPages.size()) return std::nullopt;
    try {
        auto dictionary = impl_->qpdfPages[static_cast<std::size_t>(pageIndex)].getObjectHandle();
        if (!dictionary.isDictionary() || !dictionary.hasKey("/Contents")) return std::nullopt;
        return contentsText(dictionary.getKey("/Contents"));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<PdfBitmap> PdfDocument::render(int pageIndex, const PdfRenderArea& request) const {
    if (request.pixelWidth <= 0 || request.pixelHeight <= 0) return std::nullopt;
    if (static_cast<std::int64_t>(request.pixelWidth) * request.pixelHeight > MaximumPdfBitmapPixels)
        return std::nullopt;
    if (!(request.area.width > 0) || !(request.area.height > 0)) return std::nullopt;
    PageRef page(impl_->page(pageIndex));
    if (!page.page) return std::nullopt;

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, request.pixelWidth, request.pixelHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_save(cr);
    cairo_scale(cr, request.pixelWidth / request.area.width, request.pixelHeight / request.area.height);
    cairo_translate(cr, -request.area.x, -request.area.y);
    poppler_page_render(page.page, cr);
    cairo_restore(cr);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);

    std::optional<PdfBitmap> bitmap;
    if (drawn) {
        PdfBitmap encoded{request.pixelWidth, request.pixelHeight, {}};
        cairo_surface_flush(surface);
        if (cairo_surface_write_to_png_stream(surface, appendToString, &encoded.png) == CAIRO_STATUS_SUCCESS)
            bitmap = std::move(encoded);
    }
    cairo_surface_destroy(surface);
    return bitmap;
}

// ---- Writing ----------------------------------------------------------------

struct PdfWriter::Impl {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    bool finished = false;
};

PdfWriter::PdfWriter(const std::string& path, double pageWidth, double pageHeight) : impl_(std::make_unique<Impl>()) {
    impl_->surface = cairo_pdf_surface_create(path.c_str(), pageWidth, pageHeight);
    impl_->cr = cairo_create(impl_->surface);
}

PdfWriter::~PdfWriter() {
    if (!impl_->finished) finish();
    cairo_destroy(impl_->cr);
    cairo_surface_destroy(impl_->surface);
}

bool PdfWriter::ok() const {
    return cairo_surface_status(impl_->surface) == CAIRO_STATUS_SUCCESS &&
           cairo_status(impl_->cr) == CAIRO_STATUS_SUCCESS;
}

void PdfWriter::drawText(double x, double y, const std::string& text, const TextStyle& style) {
    cairo_t* cr = impl_->cr;
    cairo_select_font_face(cr, style.family.c_str(), style.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, style.size);
    cairo_set_source_rgb(cr, style.color.red, style.color.green, style.color.blue);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

void PdfWriter::fillRect(const PdfRect& rect, const PdfColor& color) {
    cairo_t* cr = impl_->cr;
    cairo_set_source_rgb(cr, color.red, color.green, color.blue);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr);
}

void PdfWriter::nextPage() {
    cairo_show_page(impl_->cr);
}

void PdfWriter::setTitle(const std::string& title) {
    cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
}

bool PdfWriter::finish() {
    if (impl_->finished) return ok();
    impl_->finished = true;
    cairo_show_page(impl_->cr);
    cairo_surface_finish(impl_->surface);
    return cairo_surface_status(impl_->surface) == CAIRO_STATUS_SUCCESS;
}

bool appendPdfPageContentStream(const std::string& path, int pageIndex, const std::string& content) {
    const std::string temporary = path + ".appending";
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
        if (pageIndex < 0 || static_cast<std::size_t>(pageIndex) >= pages.size()) return false;
        pages[static_cast<std::size_t>(pageIndex)].addPageContents(QPDFObjectHandle::newStream(&pdf, content), false);
        QPDFWriter writer(pdf, temporary.c_str());
        writer.write();
    } catch (...) {
        std::remove(temporary.c_str());
        return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace tavomac::platform
