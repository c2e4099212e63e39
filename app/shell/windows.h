// The windows the page drives: window commands, the four auxiliary windows
// and their relays, and PGN files opened from the desktop. The operations
// are AppDelegate's (app_delegate.h); this header holds what their files
// share and the tests read.
#pragma once

#include "app/platform/window.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavomac {

class ActionRegistry;
class AppDelegate;

// Registers the window commands, the auxiliary windows and their relays.
void registerWindowActions(ActionRegistry& registry, AppDelegate& self);

// ---- Auxiliary windows ---------------------------------------------------------

enum class AuxiliaryWindowKind { Spectator, DetachedBoard, TavoMedia, PositionLearning };

// The frame a new auxiliary window takes when no frame was saved under its
// name, for the visible screen frame V (nothing: no screen at all). The
// spectator window keeps its initial size; the others are sized from V, and
// every one is centred on V.
platform::Frame auxiliaryWindowDefaultFrame(AuxiliaryWindowKind kind, const std::optional<platform::Frame>& visible);

// ---- PGN files opened from the desktop --------------------------------------------

// The largest PGN file taken: 500 MiB; a file of exactly that size is read.
inline constexpr std::uint64_t FinderPgnSizeLimit = 524288000;
inline constexpr const char* FinderPgnOpenFunction = "receiveNativeFinderPgnOpen";
inline constexpr const char* FinderPgnFailurePrefix = "Lecture du PGN impossible : ";
inline constexpr const char* FinderPgnTooLargeText = "Le fichier PGN dépasse la limite de sécurité de 500 Mo.";

// One file read for the page: its text as UTF-8 and its size, or the
// description of the error.
struct FinderPgnRead {
    bool ok = false;
    std::string text;
    std::uint64_t size = 0;
    std::string error;
};

// Opens the file once, without waiting on a FIFO or a device: only a
// regular file is read, its size is taken from that descriptor, and at most
// `limit` + 1 bytes are read, so that a file that grew past the limit since
// it was sized is still refused. The bytes are decoded with the fallback
// encodings of PGN files.
FinderPgnRead readFinderPgnFile(const std::string& path, std::uint64_t limit = FinderPgnSizeLimit);

// The compact JSON text of the page's reply object for one file (the text
// is moved out of `read`); a path that is not UTF-8 is given with
// replacement characters; nothing when it cannot be encoded.
std::optional<std::string> finderPgnReplyJson(const std::string& path, FinderPgnRead&& read);

} // namespace tavomac
