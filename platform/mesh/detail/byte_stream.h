// byte_stream.h: little-endian binary writing and bounds-checked reading, for
// the native file formats.
//
//   detail::ByteWriter out;  out.put<std::uint32_t>(3);  out.put_string("name");
//   detail::ByteReader in(bytes, "mesh.qz_tsf3d", "load_triangulated_surface");
//   auto n = in.get<std::uint32_t>("vertex count");   // throws when truncated
//
// Every read checks the remaining size first, so a truncated or corrupted file
// ends in a QuarzelException naming the file and what was being read, never in
// a read past the buffer. Only little-endian hosts are supported.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <absl/strings/string_view.h>
#include <absl/types/span.h>

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace detail {

class ByteWriter {
public:
    template <typename T>
    void put(const T& value) {
        static_assert(std::is_trivially_copyable<T>::value, "raw bytes only");
        put_bytes({reinterpret_cast<const char*>(&value), sizeof(T)});
    }
    void put_bytes(absl::Span<const char> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    // put_string writes a 32-bit length then the characters.
    void put_string(absl::string_view text) {
        put<std::uint32_t>(static_cast<std::uint32_t>(text.size()));
        put_bytes({text.data(), text.size()});
    }
    const std::vector<char>& bytes() const { return bytes_; }

private:
    std::vector<char> bytes_;
};

class ByteReader {
public:
    // operation names the caller in messages: "[operation] Cannot load ...".
    ByteReader(absl::Span<const char> bytes, std::string file_name, std::string operation)
        : bytes_(bytes), file_name_(std::move(file_name)), operation_(std::move(operation)) {}

    template <typename T>
    T get(absl::string_view what) {
        static_assert(std::is_trivially_copyable<T>::value, "raw bytes only");
        T value;
        std::memcpy(static_cast<void*>(&value), take(sizeof(T), what).data(), sizeof(T));
        return value;
    }
    // take returns the next size bytes, or throws when fewer remain.
    absl::Span<const char> take(std::uint64_t size, absl::string_view what) {
        if (size > bytes_.size() - position_) {
            fail(absl::StrCat("it is truncated while reading the ", what));
        }
        auto piece = bytes_.subspan(position_, size);
        position_ += size;
        return piece;
    }
    std::string get_string(absl::string_view what) {
        const auto size = get<std::uint32_t>(what);
        const auto characters = take(size, what);
        return std::string(characters.data(), characters.size());
    }
    std::size_t remaining() const { return bytes_.size() - position_; }
    std::size_t position() const { return position_; }

    [[noreturn]] void fail(absl::string_view fault) const {
        throw QuarzelException("[", operation_, "] Cannot load \"", file_name_, "\": ", fault,
                               ".");
    }

private:
    absl::Span<const char> bytes_;
    std::string file_name_;
    std::string operation_;
    std::size_t position_{0};
};

}  // namespace detail
}  // namespace lithra
