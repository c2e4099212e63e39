#include "app/pdf/page_recognition.h"

namespace tavomac {

std::string recognizePageText(const platform::PdfBitmap&) {
    return {};
}

} // namespace tavomac
