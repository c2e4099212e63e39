// Audio files made by the tests, byte for byte, with no encoder.
#pragma once

#include <string>

namespace tavomac::testing {

// A WAV file: 16-bit mono PCM at 8,000 Hz, a quiet tone of `seconds`.
std::string makeWav(double seconds);

// An MP3 file: `frames` MPEG-1 Layer III frames of silence (mono, 44.1 kHz,
// 128 kbit/s; about 26 ms each).
std::string makeMp3(int frames);

} // namespace tavomac::testing
