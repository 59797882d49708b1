/*
 * Computes CRC-32 one byte per step through a 256-entry table, built once on the first call.
 */
#include "platform/basic/crc32.h"

#include <array>

namespace lithra {

std::uint32_t crc32(absl::Span<const char> bytes, std::uint32_t previous) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    // Inverting undoes the previous call's final inversion, so checksums of successive pieces
    // chain into one.
    std::uint32_t crc = ~previous;
    for (const char byte : bytes) {
        crc = table[(crc ^ static_cast<std::uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

}  // namespace lithra
