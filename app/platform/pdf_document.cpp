#include "app/platform/pdf_document.h"

#include "app/base/regular_files.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <png.h>
#include <poppler.h>

// qpdf hands out standard shared pointers (no transitional PointerHolder).
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <unistd.h>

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

// The PNG writer's output, appended to a string; a failed append stops the
// encoding (libpng's error path, outside any C++ handler).
struct PngOutput {
    std::string* bytes;
    bool failed = false;
};

void appendPngData(png_structp png, png_bytep data, png_size_t length) {
    auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
    try {
        output->bytes->append(reinterpret_cast<const char*>(data), length);
    } catch (...) {
        output->failed = true;
    }
    if (output->failed) png_error(png, "PNG output failed");
}

void flushPngData(png_structp) {}

// Whether every pixel of an RGB24 surface is a shade of grey.
bool isGrey(const unsigned char* pixels, int width, int height, int stride) {
    for (int y = 0; y < height; ++y) {
        const auto* words = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t word = words[x] & 0xFFFFFF;
            if (word != (word & 0xFF) * 0x010101) return false;
        }
    }
    return true;
}

// The PNG of an RGB24 surface, written through `png`; false when libpng
// fails. Nothing here needs unwinding when libpng jumps back on an error.
bool writeOpaquePng(png_structp png, png_infop info, const unsigned char* pixels, int width, int height, int stride,
                    bool grey, png_byte* row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Unfiltered rows: on text over white they compress best and cost least.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // RGB24: one native-endian 32-bit word per pixel, 0x00RRGGBB.
        const auto* words = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::size_t>(y) * stride);
        if (grey) {
            for (int x = 0; x < width; ++x) row[x] = static_cast<png_byte>(words[x]);
        } else {
            png_byte* sample = row;
            for (int x = 0; x < width; ++x, sample += 3) {
                const std::uint32_t word = words[x];
                sample[0] = static_cast<png_byte>(word >> 16);
                sample[1] = static_cast<png_byte>(word >> 8);
                sample[2] = static_cast<png_byte>(word);
            }
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

// An opaque RGB24 cairo surface as an 8-bit PNG: greyscale when every pixel
// is grey (most book pages: a third of the data to compress), RGB otherwise.
// Page images are mostly white: zlib's fastest level keeps them small while
// the encoding costs a fraction of what the default level costs (at 2,400
// pixels wide the default level took ten times longer than drawing the page).
bool encodeOpaquePng(cairo_surface_t* surface, std::string& out) {
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    if (!pixels || width <= 0 || height <= 0) return false;
    const bool grey = isGrey(pixels, width, height, stride);
    std::vector<png_byte> row(static_cast<std::size_t>(width) * (grey ? 1 : 3));
    PngOutput output{&out};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    bool written = false;
    if (info) {
        png_set_write_fn(png, &output, appendPngData, flushPngData);
        written = writeOpaquePng(png, info, pixels, width, height, stride, grey, row.data());
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return written;
}

struct FontTraits {
    bool bold = false, italic = false;
};

// The traits of the system font with this PostScript name, as fontconfig
// lists it; none when there is no such font.
FontTraits systemFontTraits(std::string_view postscriptName) {
    FontTraits traits;
    if (postscriptName.empty()) return traits;
    const std::string name(postscriptName);
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_WEIGHT, FC_SLANT, nullptr);
    if (pattern && objects &&
        FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()))) {
        if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
            if (fonts->nfont > 0) {
                int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
                FcPatternGetInteger(fonts->fonts[0], FC_WEIGHT, 0, &weight);
                FcPatternGetInteger(fonts->fonts[0], FC_SLANT, 0, &slant);
                traits.bold = weight >= FC_WEIGHT_DEMIBOLD;
                traits.italic = slant >= FC_SLANT_ITALIC;
            }
            FcFontSetDestroy(fonts);
        }
    }
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    return traits;
}

} // namespace

std::string_view fontNameWithoutSubsetPrefix(std::string_view fontName) {
    if (fontName.size() > 7 && fontName[6] == '+' &&
        std::all_of(fontName.begin(), fontName.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        fontName.remove_prefix(7);
    return fontName;
}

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
    // The system traits of the fonts met so far, by font name.
    mutable std::map<std::string, FontTraits, std::less<>> fontTraits;

    const FontTraits& traitsOf(const std::string& fontName) const {
        auto known = fontTraits.find(fontName);
        if (known == fontTraits.end())
            known = fontTraits.emplace(fontName, systemFontTraits(fontNameWithoutSubsetPrefix(fontName))).first;
        return known->second;
    }

    // The same file for the raw-content reader (read at its own offsets).
    int rawFd = -1;

    ~Impl() {
        qpdf.reset();
        if (document) g_object_unref(document);
        if (rawFd >= 0) ::close(rawFd);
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
            // Its own descriptor of the file, which the reader closes.
            const int fd = rawFd >= 0 ? ::fcntl(rawFd, F_DUPFD_CLOEXEC, 0) : -1;
            std::FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
            if (file == nullptr) {
                if (fd >= 0) ::close(fd);
                qpdfFailed = true;
                return false;
            }
            reader->processFile(path.c_str(), file, /*close_file=*/true);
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
    // Only a regular file, checked on the descriptor that the readers then
    // use: a FIFO or device under the name, even one put there after the
    // check, never reaches them (a FIFO would hold the thread for ever).
    int openError = 0;
    const int fd = openRegularFile(path, openError);
    if (fd < 0) return nullptr;
    const int rawFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (rawFd < 0) {
        ::close(fd);
        return nullptr;
    }
    GError* error = nullptr;
    PopplerDocument* document = poppler_document_new_from_fd(fd, nullptr, &error); // takes `fd`
    if (!document) {
        g_clear_error(&error);
        ::close(rawFd);
        return nullptr;
    }
    std::shared_ptr<PdfDocument> loaded(new PdfDocument());
    loaded->impl_ = std::make_unique<Impl>();
    loaded->impl_->document = document;
    loaded->impl_->rawFd = rawFd;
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
        if (a->font_name) {
            run.fontName = std::string(a->font_name);
            const FontTraits& traits = impl_->traitsOf(*run.fontName);
            run.systemBold = traits.bold;
            run.systemItalic = traits.italic;
        }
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
        if (encodeOpaquePng(surface, encoded.png)) bitmap = std::move(encoded);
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
