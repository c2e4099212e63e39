#include "app/tests/test_audio.h"

#include <cmath>
#include <cstdint>

namespace tavomac::testing {

namespace {

void appendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

std::string makeWav(double seconds) {
    constexpr std::uint32_t Rate = 8000;
    const auto samples = static_cast<std::uint32_t>(seconds * Rate);
    const std::uint32_t dataBytes = samples * 2;
    std::string wav = "RIFF";
    appendLittleEndian(wav, 36 + dataBytes, 4);
    wav += "WAVEfmt ";
    appendLittleEndian(wav, 16, 4);        // format chunk size
    appendLittleEndian(wav, 1, 2);         // PCM
    appendLittleEndian(wav, 1, 2);         // mono
    appendLittleEndian(wav, Rate, 4);
    appendLittleEndian(wav, Rate * 2, 4);  // bytes per second
    appendLittleEndian(wav, 2, 2);         // block size
    appendLittleEndian(wav, 16, 2);        // bits per sample
    wav += "data";
    appendLittleEndian(wav, dataBytes, 4);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double sample = 2000.0 * std::sin(2.0 * 3.141592653589793 * 440.0 * i / Rate);
        appendLittleEndian(wav, static_cast<std::uint32_t>(static_cast<std::int16_t>(sample)) & 0xFFFF, 2);
    }
    return wav;
}

std::string makeMp3(int frames) {
    // Header: MPEG-1, Layer III, no CRC; 128 kbit/s, 44.1 kHz, no padding;
    // mono, original. The frame holds 144 * 128000 / 44100 = 417 bytes; the
    // side information and main data left at zero decode as silence.
    constexpr unsigned char Header[] = {0xFF, 0xFB, 0x90, 0xC4};
    constexpr std::size_t FrameBytes = 417;
    std::string mp3;
    for (int i = 0; i < frames; ++i) {
        mp3.append(reinterpret_cast<const char*>(Header), sizeof Header);
        mp3.append(FrameBytes - sizeof Header, '\0');
    }
    return mp3;
}

} // namespace tavomac::testing
