#pragma once

// The two built-in book images. Their definitions are generated at build
// time from the committed .bkl files (engine/book/images), so the bytes the
// engine carries are exactly the files in the repository.

#include <cstddef>

namespace tavofish {

extern const unsigned char WhiteBookImage[];
extern const std::size_t WhiteBookImageSize;
extern const unsigned char BlackBookImage[];
extern const std::size_t BlackBookImageSize;

}  // namespace tavofish
