// The capture actions of the bridge: a picked region ("pickBoardRegion"),
// a picked region captured ("pickAndCaptureBoardRegion"), a given board
// rectangle ("captureBoardRegion") and a whole screen
// ("captureBoardScanScreen"), answered with PNG data URLs.
#pragma once

#include "app/bridge/action_registry.h"
#include "app/capture/region_picker.h"
#include "app/capture/screen_capture.h"

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

inline constexpr const char* CaptureResultFunction = "receiveNativeCaptureResult";
inline constexpr const char* ScreenCaptureResultFunction = "receiveNativeScreenCaptureResult";
// The picked region is captured this long after the overlay went away.
inline constexpr std::chrono::milliseconds SelectionCaptureDelay{80};

void handlePickAndCaptureBoardRegion(CaptureContext self, const std::string& requestId);
void completeScreenRegionCapture(CaptureContext self, const std::optional<Frame>& rect,
                                 const std::optional<std::string>& error, const std::string& requestId);
void handleCaptureBoardRegion(CaptureContext self, const nlohmann::json& body);
void handleCaptureBoardScanScreen(CaptureContext self, const nlohmann::json& body);

// The display number of a request: an integer from 0 to 4294967295; any
// other value counts as absent.
std::optional<std::uint32_t> requestedDisplayId(const nlohmann::json& body);

// The screen and rectangle of "captureBoardScanScreen", and the display to
// prefer when it is captured.
struct ScanScreenChoice {
    Frame rect;
    std::optional<std::uint32_t> preferredDisplayId;
};
ScanScreenChoice chooseScanScreen(CaptureContext self, std::optional<std::uint32_t> requested);

// Registers the capture actions.
void registerCaptureActions(ActionRegistry& registry, CaptureContext capture);

} // namespace tavomac
