// uuid.h: 128-bit identifier of components, meshes and data sets.
//
//   uuid id;                         // fresh, random
//   uuid same{id.string()};          // parsed back
//   absl::flat_hash_map<uuid, double> values;
//
// A default-constructed uuid is drawn from a per-thread generator seeded from
// the system's entropy source, so two default uuids differ with overwhelming
// probability. The string form is the usual 8-4-4-4-12 lowercase hexadecimal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include <absl/strings/string_view.h>

namespace lithra {

class uuid {
public:
    uuid();
    // Parses the 8-4-4-4-12 hexadecimal form; throws QuarzelException on bad text.
    explicit uuid(absl::string_view text);
    // The identifier with these two 64-bit halves, as stored in files.
    uuid(std::uint64_t high, std::uint64_t low) : high_(high), low_(low) {}

    std::string string() const;

    std::uint64_t high() const { return high_; }
    std::uint64_t low() const { return low_; }

    friend bool operator==(const uuid& a, const uuid& b) {
        return a.high_ == b.high_ && a.low_ == b.low_;
    }
    friend bool operator!=(const uuid& a, const uuid& b) { return !(a == b); }
    friend bool operator<(const uuid& a, const uuid& b) {
        return std::make_pair(a.high_, a.low_) < std::make_pair(b.high_, b.low_);
    }

    template <typename H>
    friend H AbslHashValue(H h, const uuid& id) {
        return H::combine(std::move(h), id.high_, id.low_);
    }

private:
    std::uint64_t high_;
    std::uint64_t low_;
};

}  // namespace lithra

template <>
struct std::hash<lithra::uuid> {
    std::size_t operator()(const lithra::uuid& id) const noexcept {
        return static_cast<std::size_t>(id.high() ^ (id.low() * 0x9E3779B97F4A7C15ULL));
    }
};
