// Text recognition on rendered page images. The recogniser itself belongs to
// page-image analysis; until it is built, every image reads as no text.
#pragma once

#include "app/platform/pdf_document.h"

#include <string>

namespace tavomac {

// The lines recognised on `bitmap`, in reading order, joined by line feeds;
// the empty text when there are none or recognition fails. Synchronous, on
// the caller's thread.
std::string recognizePageText(const platform::PdfBitmap& bitmap);

} // namespace tavomac
