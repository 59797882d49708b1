/*
 * Makes random uuids from a per-thread 64-bit Mersenne Twister, parses the 36-character hyphenated
 * hexadecimal form and prints it in lowercase. Both parsing and printing put dashes after digits
 * 8, 12, 16 and 20, so string() output parses back to the same halves.
 */
#include "platform/basic/uuid.h"

#include <random>

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace {

std::mt19937_64& generator() {
    // thread_local gives each thread its own engine, seeded once from six random_device draws.
    thread_local std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64{seed};
    }()};
    return engine;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_dash_position(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

// high_ is declared first, so it takes the first draw and low_ the second.
uuid::uuid() : high_(generator()()), low_(generator()()) {
    // Version 4, variant 1 bits, so the string form reads as a random uuid.
    high_ = (high_ & ~0xF000ULL) | 0x4000ULL;
    // Bits 12 to 15 of high_ print as the first digit of the third group, which is then 4, and the
    // top two bits of low_ become binary 10, so the fourth group starts with 8, 9, a or b.
    low_ = (low_ & ~(0xC000000000000000ULL)) | 0x8000000000000000ULL;
}

uuid::uuid(absl::string_view text) : high_(0), low_(0) {
    if (text.size() != 36) {
        throw QuarzelException("[uuid::uuid] Cannot parse \"", text,
                               "\": a uuid has 36 characters.");
    }
    int nb_digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_dash_position(i)) {
            if (text[i] != '-') {
                throw QuarzelException("[uuid::uuid] Cannot parse \"", text,
                                       "\": dash expected at position ", i, ".");
            }
            continue;
        }
        const int digit = hex_digit(text[i]);
        if (digit < 0) {
            throw QuarzelException("[uuid::uuid] Cannot parse \"", text,
                                   "\": hexadecimal digit expected at position ", i, ".");
        }
        // The first 16 digits fill high_ and the rest fill low_, each shifted in from the right,
        // so the text ending in 0000000000ff leaves low_ at 255.
        auto& word = nb_digits < 16 ? high_ : low_;
        word = (word << 4) | static_cast<std::uint64_t>(digit);
        ++nb_digits;
    }
}

std::string uuid::string() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 32; ++i) {
        const std::uint64_t word = i < 16 ? high_ : low_;
        const int shift = 60 - 4 * (i % 16);
        text.push_back(digits[(word >> shift) & 0xF]);
        if (i == 7 || i == 11 || i == 15 || i == 19) {
            text.push_back('-');
        }
    }
    return text;
}

}  // namespace lithra
