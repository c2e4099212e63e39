/*
 * Implements the microphone engine wrapper, the WAV recorder, the peak meter and the recognition
 * request's frame bookkeeping. AudioEngine::start hands the platform input a callback that holds a
 * copy of the installed tap, so the tap must be installed before start. An AudioFile is created
 * with a placeholder header that counts zero data bytes. Each write appends 16-bit samples and
 * adds the bytes written to a running total, and close rewinds and rewrites the header with that
 * total. AudioFile and SpeechRecognitionRequest guard their state with a mutex, so the audio
 * thread can keep writing or appending while the main thread closes the file or ends the audio.
 */
#include "app/coach/dictation_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tavomac {

namespace {

// Writes the low `bytes` bytes of `value`, least significant first; for example 16 with bytes 2
// gives 0x10 then 0x00.
void putLittleEndian(std::FILE* file, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xff), file);
}

// The 44-byte header of a 16-bit PCM WAV file holding `dataBytes`.
void writeWavHeader(std::FILE* file, const platform::AudioFormat& format, std::uint32_t dataBytes) {
    // The rate is rounded to whole hertz, so 44100.0 becomes 44100.
    const auto rate = static_cast<std::uint32_t>(std::lround(format.sampleRate));
    const auto channels = static_cast<std::uint32_t>(format.channels);
    std::fwrite("RIFF", 1, 4, file);
    // The RIFF size counts everything after its own field: the 44-byte header less the 8 bytes of
    // "RIFF" and this size, plus the data.
    putLittleEndian(file, 36 + dataBytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, file);
    putLittleEndian(file, 16, 4); // the format chunk's size
    putLittleEndian(file, 1, 2);  // PCM
    putLittleEndian(file, channels, 2);
    putLittleEndian(file, rate, 4);
    // Two bytes per 16-bit sample, so 48000 Hz mono gives 96000 bytes per second.
    putLittleEndian(file, rate * channels * 2, 4); // bytes per second
    putLittleEndian(file, channels * 2, 2);        // bytes per frame
    putLittleEndian(file, 16, 2);                  // bits per sample
    std::fwrite("data", 1, 4, file);
    putLittleEndian(file, dataBytes, 4);
}

} // namespace

platform::AudioFormat AudioEngine::inputFormat() const {
    return input_ != nullptr ? input_->inputFormat() : platform::AudioFormat{};
}

bool AudioEngine::start(std::string& error) {
    // A second start while capturing succeeds at once and leaves `error` untouched.
    if (capture_) return true;
    if (input_ == nullptr) {
        error = "Aucun microphone.";
        return false;
    }
    // The callback captures a copy of the tap, so installTap or removeTap after start only changes
    // the next start.
    auto tap = tap_;
    capture_ = input_->start([tap](const platform::AudioBuffer& buffer) {
        if (tap) tap(buffer);
    }, error);
    // When the input hands back no capture, this returns false with whatever reason the input put
    // in `error`.
    return capture_ != nullptr;
}

void AudioEngine::stop() {
    // The capture is moved out before stop runs, so a repeated stop finds nothing and does
    // nothing.
    if (auto capture = std::move(capture_)) capture->stop();
    capture_.reset();
}

std::shared_ptr<AudioFile> AudioFile::create(const std::filesystem::path& path, const platform::AudioFormat& format,
                                             std::string& error) {
    // Written as a negated comparison so that a NaN sample rate is refused as well as zero and
    // negative rates.
    if (!(format.sampleRate > 0) || format.channels <= 0) {
        error = "Format audio invalide.";
        return nullptr;
    }
    // Never readable by others, even when the file is not made beforehand.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    // When fdopen fails, the descriptor is closed here; once fdopen succeeds, the FILE owns it and
    // fclose releases it.
    if (file == nullptr && fd >= 0) ::close(fd);
    if (file == nullptr) {
        error = "Création du fichier audio impossible.";
        return nullptr;
    }
    // The zero data size is only a placeholder; close writes the real size over it.
    writeWavHeader(file, format, 0);
    return std::shared_ptr<AudioFile>(new AudioFile(file, format));
}

AudioFile::~AudioFile() { close(); }

void AudioFile::write(const platform::AudioBuffer& buffer) {
    std::lock_guard lock(mutex_);
    // The header's channel count is fixed at creation, so buffers with another channel count are
    // dropped; after close, file_ is null and every write is ignored.
    if (file_ == nullptr || buffer.format.channels != format_.channels) return;
    // Samples are interleaved, frames times channels; 1024 mono frames give 1024 samples, or 2048
    // bytes.
    const std::size_t count = buffer.frames * static_cast<std::size_t>(buffer.format.channels);
    std::vector<std::int16_t> pcm(count);
    // Each sample is clamped to [-1, 1] and scaled by 32767 with rounding, so 0.5 becomes 16384
    // and 1.5 becomes 32767.
    for (std::size_t i = 0; i < count; ++i)
        pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(buffer.samples[i], -1.0f, 1.0f) * 32767.0f));
    // Little-endian hosts only (x86-64), as the header writer assumes.
    const std::size_t written = std::fwrite(pcm.data(), sizeof(std::int16_t), count, file_);
    // Only the samples fwrite reports as written are counted, so the header's size matches what
    // the file holds.
    dataBytes_ += static_cast<std::uint32_t>(written * sizeof(std::int16_t));
}

void AudioFile::close() {
    std::lock_guard lock(mutex_);
    if (file_ == nullptr) return;
    // Rewinding overwrites the 44 header bytes in place and leaves the sample data after them
    // untouched.
    std::fseek(file_, 0, SEEK_SET);
    writeWavHeader(file_, format_, dataBytes_);
    std::fclose(file_);
    file_ = nullptr;
}

float peakLevel(const platform::AudioBuffer& buffer) {
    float peak = 0;
    // A negative channel count counts as zero samples, giving a peak of 0.
    const std::size_t count = buffer.frames * static_cast<std::size_t>(std::max(0, buffer.format.channels));
    for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(buffer.samples[i]));
    return peak;
}

void SpeechRecognitionRequest::append(const platform::AudioBuffer& buffer) {
    std::lock_guard lock(mutex_);
    // Buffers that arrive after endAudio are not counted.
    if (!ended_) frames_ += buffer.frames;
}

void SpeechRecognitionRequest::endAudio() {
    std::lock_guard lock(mutex_);
    ended_ = true;
}

std::size_t SpeechRecognitionRequest::framesAppended() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

bool SpeechRecognitionRequest::audioEnded() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

} // namespace tavomac
