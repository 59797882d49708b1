// quarzel_exception.h: the one error type of the platform and its modules.
//
// Messages are "[Class::operation] One sentence." and are built by
// concatenation, values written in decimal:
//   throw QuarzelException("[Grid::cell] Cell ", index, " is out of range.");
#pragma once

#include <stdexcept>
#include <string>

#include <absl/strings/str_cat.h>

namespace lithra {

class QuarzelException : public std::runtime_error {
public:
    explicit QuarzelException(const std::string& message) : std::runtime_error(message) {}

    // Concatenates its arguments with absl::StrCat.
    template <typename First, typename Second, typename... Rest>
    QuarzelException(const First& first, const Second& second, const Rest&... rest)
        : std::runtime_error(absl::StrCat(first, second, rest...)) {}
};

}  // namespace lithra
