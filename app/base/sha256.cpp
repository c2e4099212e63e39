/*
 * Computes SHA-256 digests with libcrypto's EVP interface and writes them as lower-case hex.
 * One-shot input goes through EVP_Digest into a 32-byte array and then to hexOf. Streamed input
 * goes through Sha256Hasher. Its Context owns an EVP_MD_CTX that is initialised on construction
 * and again after each finishHex, so update and finishHex can repeat for any number of digests.
 * The file variant opens a regular file, feeds it to a hasher in 1 MiB reads and closes the
 * descriptor on every exit path.
 */
#include "app/base/sha256.h"

#include "app/base/regular_files.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace tavomac {

namespace {

// Each byte gives two digits, high nibble first: 0xBA becomes "b" then "a", so a 32-byte digest
// gives 64 characters.
std::string hexOf(const unsigned char* digest, unsigned int length) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text += Digits[digest[i] >> 4];
        text += Digits[digest[i] & 0x0F];
    }
    return text;
}

} // namespace

struct Sha256Hasher::Context {
    // A null from this allocation is caught by reset, which the Sha256Hasher constructor calls at
    // once.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(context); }
    void reset() {
        // Only an allocation failure inside libcrypto can make this fail.
        if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available");
    }
};

Sha256Hasher::Sha256Hasher() : context_(std::make_unique<Context>()) {
    context_->reset();
}

Sha256Hasher::~Sha256Hasher() = default;

void Sha256Hasher::update(std::string_view bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(context_->context, bytes.data(), bytes.size());
}

std::string Sha256Hasher::finishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->context, digest, &length);
    // Initialising again after the final step is what lets the same hasher begin a new digest.
    context_->reset();
    return hexOf(digest, length);
}

std::string sha256HexString(std::string_view bytes) {
    return digestHexString(sha256Digest(bytes));
}

Sha256Digest sha256Digest(std::string_view bytes) {
    Sha256Digest digest{};
    unsigned int length = 0;
    // The length check makes sure all 32 bytes of the array were written before it is returned.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size())
        throw std::runtime_error("SHA-256 is not available");
    return digest;
}

std::string digestHexString(const Sha256Digest& digest) {
    return hexOf(digest.data(), static_cast<unsigned int>(digest.size()));
}

std::optional<std::string> sha256HexStringOfFile(const std::filesystem::path& file) {
    // A regular file only: a FIFO must not hold the thread, nor a device
    // be read without end.
    int error = 0;
    const int fd = openRegularFile(file, error);
    if (fd < 0) return std::nullopt;
    Sha256Hasher hasher;
    // Large reads keep the system calls few; the digest itself sets the pace.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // An interrupted read is retried and not taken as a read failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return hasher.finishHex();
}

} // namespace tavomac
