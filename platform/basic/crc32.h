// crc32.h: the CRC-32 checksum (IEEE polynomial) used by file formats to
// detect corrupted bytes.
//
//   std::uint32_t sum = crc32(bytes);
//   sum = crc32(more_bytes, sum);   // continues over several pieces
#pragma once

#include <cstdint>

#include <absl/types/span.h>

namespace lithra {

std::uint32_t crc32(absl::Span<const char> bytes, std::uint32_t previous = 0);

}  // namespace lithra
