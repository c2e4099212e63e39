/*
 * Wraps one cairo surface, either a PDF file or an RGB24 bitmap, with one cairo context and one
 * Pango layout that every text draw reuses. Both constructors create the surface and then call
 * start(), which creates the context and sets up the layout. Drawing methods set their colour and
 * path on that shared context. PDF output is paged with endPage() and written by finish(), which
 * the destructor calls if it has not run. A bitmap is read back with png(). SvgImage only holds a
 * librsvg handle, which PdfCanvas reads as a friend.
 */
#include "app/platform/pdf_canvas.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tavomac::platform {

// ---- Vector images ----------------------------------------------------------

struct SvgImage::Impl {
    RsvgHandle* handle = nullptr;
};

std::shared_ptr<SvgImage> SvgImage::parse(const std::string& bytes) {
    GError* error = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &error);
    // Only a null handle marks failure, so the error's details are dropped.
    if (error) g_error_free(error);
    if (!handle) return nullptr;
    // The constructor is private, so make_shared cannot be used here.
    std::shared_ptr<SvgImage> image(new SvgImage());
    image->impl_ = std::make_unique<Impl>();
    image->impl_->handle = handle;
    return image;
}

SvgImage::~SvgImage() {
    if (impl_ && impl_->handle) g_object_unref(impl_->handle);
}

// ---- The canvas -------------------------------------------------------------

struct PdfCanvas::Impl {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PangoLayout* layout = nullptr;
    bool finished = false;
};

namespace {

// cairo's PNG write callback: the closure is the output string, and it always reports success.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

PdfCanvas::PdfCanvas(const std::string& path, double pageWidth, double pageHeight) : impl_(std::make_unique<Impl>()) {
    impl_->surface = cairo_pdf_surface_create(path.c_str(), pageWidth, pageHeight);
    start();
}

PdfCanvas::PdfCanvas(int width, int height) : impl_(std::make_unique<Impl>()) {
    impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    start();
    // Paints the whole bitmap white as the header promises, and only when the surface and context
    // were created.
    if (ok()) fillRect({0, 0, static_cast<double>(width), static_cast<double>(height)}, {1, 1, 1});
}

void PdfCanvas::start() {
    impl_->cr = cairo_create(impl_->surface);
    // On failure the layout stays null, which makes drawText do nothing.
    if (!ok()) return;
    impl_->layout = pango_cairo_create_layout(impl_->cr);
    // Font sizes are points, and so are the surface's units.
    PangoContext* context = pango_layout_get_context(impl_->layout);
    pango_cairo_context_set_resolution(context, 72);
    // Glyphs at their exact advances: positions rounded to whole units would
    // open gaps in small text (the 2.2-point markers) that text extraction
    // reads as spaces.
    pango_context_set_round_glyph_positions(context, FALSE);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // The layout must be told its context changed, or it keeps the old resolution and font
    // options.
    pango_layout_context_changed(impl_->layout);
    // Together with the width that drawText sets on each call, these keep text on one line and cut
    // it with an ellipsis.
    pango_layout_set_single_paragraph_mode(impl_->layout, TRUE);
    pango_layout_set_ellipsize(impl_->layout, PANGO_ELLIPSIZE_END);
}

PdfCanvas::~PdfCanvas() {
    // Closes the document even when the caller never called finish(), so the file is still
    // written.
    if (!impl_->finished) finish();
    if (impl_->layout) g_object_unref(impl_->layout);
    cairo_destroy(impl_->cr);
    cairo_surface_destroy(impl_->surface);
}

bool PdfCanvas::ok() const {
    return cairo_surface_status(impl_->surface) == CAIRO_STATUS_SUCCESS &&
           cairo_status(impl_->cr) == CAIRO_STATUS_SUCCESS;
}

void PdfCanvas::drawText(const std::string& text, const PdfRect& box, const BoxTextStyle& style) {
    // The negated test also rejects a NaN width, as well as zero and negative ones.
    if (!impl_->layout || !(box.width > 0)) return;
    cairo_t* cr = impl_->cr;
    PangoLayout* layout = impl_->layout;
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, style.family.c_str());
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // Pango sizes are in units of PANGO_SCALE per point; 12 points at 1024 gives 12288.
    pango_font_description_set_size(font, static_cast<gint>(std::lround(style.size * PANGO_SCALE)));
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_width(layout, static_cast<int>(box.width * PANGO_SCALE));
    pango_layout_set_alignment(layout, style.alignment == TextAlignment::Centre  ? PANGO_ALIGN_CENTER
                                       : style.alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                                 : PANGO_ALIGN_LEFT);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    cairo_save(cr);
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    // The clip cuts off glyphs that reach past the box's height; the restore below removes it
    // again.
    cairo_clip(cr);
    cairo_set_source_rgb(cr, style.color.red, style.color.green, style.color.blue);
    cairo_move_to(cr, box.x, box.y);
    pango_cairo_update_layout(cr, layout);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    cairo_new_path(cr); // the text's start point would begin the next path
}

void PdfCanvas::fillRect(const PdfRect& rect, const PdfColor& color) {
    cairo_t* cr = impl_->cr;
    cairo_set_source_rgb(cr, color.red, color.green, color.blue);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr);
}

void PdfCanvas::strokeRect(const PdfRect& rect, const PdfColor& color, double lineWidth) {
    cairo_t* cr = impl_->cr;
    cairo_set_source_rgb(cr, color.red, color.green, color.blue);
    cairo_set_line_width(cr, lineWidth);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_stroke(cr);
}

void PdfCanvas::strokeLine(double x1, double y1, double x2, double y2, const PdfColor& color, double lineWidth) {
    cairo_t* cr = impl_->cr;
    cairo_set_source_rgb(cr, color.red, color.green, color.blue);
    cairo_set_line_width(cr, lineWidth);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
}

void PdfCanvas::fillAndStrokeOval(const PdfRect& rect, const PdfColor& fill, const PdfColor& stroke,
                                  double lineWidth) {
    // Zero or NaN sizes are skipped: scaling by zero would leave the context's matrix singular.
    if (!(rect.width > 0) || !(rect.height > 0)) return;
    cairo_t* cr = impl_->cr;
    // Clears any leftover current point, which would otherwise add a line to the arc.
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_translate(cr, rect.x + rect.width / 2, rect.y + rect.height / 2);
    // The scale applies only while the path is built. For a 20 × 10 rectangle, the unit circle is
    // stretched by 10 and 5. Restoring before the stroke keeps the line width unscaled.
    cairo_scale(cr, rect.width / 2, rect.height / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, fill.red, fill.green, fill.blue);
    // Keeps the oval's path so the stroke below outlines the same shape.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, stroke.red, stroke.green, stroke.blue);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
}

void PdfCanvas::drawImage(SvgImage& image, const PdfRect& rect) {
    // An image without a handle is skipped.
    if (!image.impl_ || !image.impl_->handle) return;
    RsvgRectangle viewport{rect.x, rect.y, rect.width, rect.height};
    GError* error = nullptr;
    cairo_save(impl_->cr);
    // Save and restore keep any state changed by the render from leaking into later drawing;
    // render errors are freed and ignored.
    rsvg_handle_render_document(image.impl_->handle, impl_->cr, &viewport, &error);
    cairo_restore(impl_->cr);
    if (error) g_error_free(error);
}

void PdfCanvas::endPage() {
    cairo_show_page(impl_->cr);
}

std::string PdfCanvas::png() {
    std::string encoded;
    cairo_surface_flush(impl_->surface);
    // On a write error, the bytes already appended are discarded and the empty string is returned.
    if (cairo_surface_write_to_png_stream(impl_->surface, appendToString, &encoded) != CAIRO_STATUS_SUCCESS) return {};
    return encoded;
}

bool PdfCanvas::finish() {
    // A repeated call does not finish the surface again; it reports the current state.
    if (impl_->finished) return ok();
    impl_->finished = true;
    cairo_surface_finish(impl_->surface);
    return cairo_surface_status(impl_->surface) == CAIRO_STATUS_SUCCESS;
}

} // namespace tavomac::platform
