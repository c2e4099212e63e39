// Text recognition on rendered page images (PDF pages without selectable
// text, pages rendered on request): the recognised lines in reading order.
#pragma once

#include "app/platform/pdf_document.h"

#include <string>

namespace tavomac {

namespace platform {
class PageImageAnalyzer;
}

// The lines recognised on `bitmap`, in reading order, joined by line feeds;
// the empty text when there are none or recognition fails. Synchronous, on
// the caller's thread.
std::string recognizePageText(const platform::PdfBitmap& bitmap);
// The same for an encoded image (PNG or JPG), with a given analyzer.
std::string recognizePageText(platform::PageImageAnalyzer& analyzer, const std::string& imageBytes);

} // namespace tavomac
