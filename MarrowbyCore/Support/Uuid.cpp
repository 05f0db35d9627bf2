#include "MarrowbyCore/Support/Uuid.h"

#include "MarrowbyCore/Crypto/SecureRandom.h"

#include <pthread.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace marrowby::Uuid {

namespace {

constexpr std::size_t kLength = 36;

bool isHyphenAt(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Bumped in a forked child, so it never hands out the bytes its parent's pools still hold.
std::atomic<unsigned> forkGeneration{0};

// Random bytes drawn in bulk: one fill serves 256 ids. Each thread has its own, wiped when the
// thread ends.
class RandomPool final {
public:
    RandomPool() {
        static const int registered = pthread_atfork(nullptr, nullptr, [] { ++forkGeneration; });
        static_cast<void>(registered);
    }
    ~RandomPool() { explicit_bzero(m_bytes.data(), m_bytes.size()); }
    RandomPool(const RandomPool&) = delete;
    RandomPool& operator=(const RandomPool&) = delete;

    void take(std::uint8_t* out, std::size_t count) {
        const unsigned generation = forkGeneration.load(std::memory_order_relaxed);
        if (m_used + count > m_bytes.size() || generation != m_generation) {
            secureRandomFill(m_bytes.data(), m_bytes.size());
            m_used = 0;
            m_generation = generation;
        }
        std::copy_n(m_bytes.data() + m_used, count, out);
        // Bytes handed out are not kept.
        explicit_bzero(m_bytes.data() + m_used, count);
        m_used += count;
    }

private:
    std::array<std::uint8_t, 4096> m_bytes{};
    std::size_t m_used = m_bytes.size();
    unsigned m_generation = 0;
};

}  // namespace

std::string random() {
    thread_local RandomPool pool;
    std::array<std::uint8_t, 16> bytes{};
    pool.take(bytes.data(), bytes.size());
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 10xx

    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(kLength);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

bool isValid(std::string_view text) {
    if (text.size() != kLength) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHyphenAt(i) ? text[i] != '-' : !isHexDigit(text[i])) return false;
    }
    return true;
}

}  // namespace marrowby::Uuid
