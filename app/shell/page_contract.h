// The values the web interface was written against and that it reads to
// know which shell it runs in. They name the original desktop platform on
// every system this application runs on: the interface picks its code paths
// by them, so the Linux build reports the same ones.
#pragma once

namespace tavomac::PageContract {

// "platform" of the application information global.
inline constexpr const char* PlatformName = "macOS";
// "architecture" of the application information global.
inline constexpr const char* Architecture = "arm64";
// The query item "platform=" of the main page's address.
inline constexpr const char* PlatformQueryValue = "macos";

} // namespace tavomac::PageContract
