// component_type.h: the name of a kind of model component ("Corner", "Line",
// "Surface", "Horizon", "StratigraphicUnit", ...), used to key per-kind
// tables such as the mappings of model_mapping.h.
//
//   ComponentType type = Line<2>::component_type_static();   // "Line"
//   if (type == ComponentType{"Line"}) { ... }
//
// Component uuids are unique across all kinds of one model, so a uuid alone
// names a component; the type is needed only where tables are split by kind.
#pragma once

#include <string>
#include <utility>

#include <absl/strings/string_view.h>

namespace lithra {

class ComponentType {
public:
    explicit ComponentType(absl::string_view name) : name_(name) {}

    const std::string& get() const { return name_; }

    friend bool operator==(const ComponentType& a, const ComponentType& b) {
        return a.name_ == b.name_;
    }
    friend bool operator!=(const ComponentType& a, const ComponentType& b) {
        return !(a == b);
    }
    friend bool operator<(const ComponentType& a, const ComponentType& b) {
        return a.name_ < b.name_;
    }
    template <typename H>
    friend H AbslHashValue(H h, const ComponentType& type) {
        return H::combine(std::move(h), type.name_);
    }

private:
    std::string name_;
};

}  // namespace lithra
