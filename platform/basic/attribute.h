// attribute.h: typed per-element values attached to one element kind of a mesh
// or grid, kept by an AttributeManager and shared through counted handles.
//
//   auto weights = mesh.vertex_attribute_manager()
//       .find_or_create_attribute<VariableAttribute, double>("weight", 0.0, {true, false});
//   weights->set_value(v, 2.5);
//   std::shared_ptr<const ReadOnlyAttribute<double>> read = weights;
//
// An attribute always holds one value per element: the manager resizes it as
// elements are created (new elements take the default value) and compacts it
// as elements are deleted. Values are stored contiguously.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include <absl/types/span.h>

#include "platform/basic/common.h"

namespace lithra {

// AttributeProperties are the two flags every attribute carries: whether its
// values may be assigned from one element to another when elements are
// copied, and whether they may be interpolated when elements are split.
struct AttributeProperties {
    AttributeProperties() = default;
    AttributeProperties(bool is_assignable, bool is_interpolable)
        : assignable(is_assignable), interpolable(is_interpolable) {}

    bool assignable{false};
    bool interpolable{false};

    friend bool operator==(const AttributeProperties& a, const AttributeProperties& b) {
        return a.assignable == b.assignable && a.interpolable == b.interpolable;
    }
};

class AttributeBase {
public:
    AttributeBase(const AttributeBase&) = delete;
    AttributeBase& operator=(const AttributeBase&) = delete;
    virtual ~AttributeBase() = default;

    const std::string& name() const { return name_; }
    const AttributeProperties& properties() const { return properties_; }
    virtual index_t nb_elements() const = 0;
    // value_type is the type of one value; storage_type the attribute class.
    virtual std::type_index value_type() const = 0;
    virtual std::type_index storage_type() const = 0;

    // Raw access for serialisation, available when the value type is
    // trivially copyable (value_size() > 0): the bytes of all values, and of
    // the default value.
    virtual std::size_t value_size() const = 0;
    virtual absl::Span<const char> raw_values() const = 0;
    virtual absl::Span<const char> raw_default_value() const = 0;

protected:
    AttributeBase(std::string name, AttributeProperties properties)
        : name_(std::move(name)), properties_(properties) {}

private:
    friend class AttributeManager;
    friend class AttributeTypeRegistry;

    virtual void resize(index_t nb_elements) = 0;
    // delete_elements keeps the elements whose flag is false, in order.
    virtual void delete_elements(const std::vector<bool>& to_delete) = 0;
    // permute_elements makes element i the old element new_to_old[i].
    virtual void permute_elements(absl::Span<const index_t> new_to_old) = 0;
    virtual void copy_element(index_t from, index_t to) = 0;
    virtual std::shared_ptr<AttributeBase> clone() const = 0;
    virtual void assign_raw_values(absl::Span<const char> bytes) = 0;

    std::string name_;
    AttributeProperties properties_;
};

template <typename T>
class ReadOnlyAttribute : public AttributeBase {
public:
    virtual const T& value(index_t element) const = 0;

    std::type_index value_type() const final { return typeid(T); }

protected:
    using AttributeBase::AttributeBase;
};

// VariableAttribute stores one value of type T per element. bool is refused
// because std::vector<bool> cannot hand out references: use std::uint8_t.
template <typename T>
class VariableAttribute final : public ReadOnlyAttribute<T> {
    static_assert(!std::is_same<T, bool>::value, "use std::uint8_t for flags");

public:
    const T& value(index_t element) const override { return values_[element]; }
    void set_value(index_t element, T value) { values_[element] = std::move(value); }
    template <typename Modifier>
    void modify_value(index_t element, Modifier&& modifier) {
        modifier(values_[element]);
    }
    const T& default_value() const { return default_value_; }
    absl::Span<const T> values() const { return values_; }
    absl::Span<T> modifiable_values() { return absl::MakeSpan(values_); }

    index_t nb_elements() const override { return static_cast<index_t>(values_.size()); }
    std::type_index storage_type() const override { return typeid(VariableAttribute); }

    std::size_t value_size() const override {
        return std::is_trivially_copyable<T>::value ? sizeof(T) : 0;
    }
    absl::Span<const char> raw_values() const override {
        if (!std::is_trivially_copyable<T>::value) return {};
        return {reinterpret_cast<const char*>(values_.data()), values_.size() * sizeof(T)};
    }
    absl::Span<const char> raw_default_value() const override {
        if (!std::is_trivially_copyable<T>::value) return {};
        return {reinterpret_cast<const char*>(&default_value_), sizeof(T)};
    }

    // Made by AttributeManager only; public so that std::make_shared works.
    VariableAttribute(std::string name, T default_value, AttributeProperties properties,
                      index_t nb_elements)
        : ReadOnlyAttribute<T>(std::move(name), properties),
          default_value_(std::move(default_value)),
          values_(nb_elements, default_value_) {}

private:
    void resize(index_t nb_elements) override { values_.resize(nb_elements, default_value_); }
    void delete_elements(const std::vector<bool>& to_delete) override {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < values_.size(); ++i) {
            if (!to_delete[i]) {
                if (kept != i) values_[kept] = std::move(values_[i]);
                ++kept;
            }
        }
        values_.resize(kept, default_value_);
    }
    void permute_elements(absl::Span<const index_t> new_to_old) override {
        std::vector<T> permuted;
        permuted.reserve(new_to_old.size());
        for (const index_t old : new_to_old) permuted.push_back(values_[old]);
        values_ = std::move(permuted);
    }
    void copy_element(index_t from, index_t to) override { values_[to] = values_[from]; }
    std::shared_ptr<AttributeBase> clone() const override {
        auto copy = std::make_shared<VariableAttribute>(this->name(), default_value_,
                                                        this->properties(), 0);
        copy->values_ = values_;
        return copy;
    }
    void assign_raw_values(absl::Span<const char> bytes) override {
        if constexpr (std::is_trivially_copyable<T>::value) {
            values_.resize(bytes.size() / sizeof(T));
            if (!values_.empty()) {
                std::memcpy(static_cast<void*>(values_.data()), bytes.data(),
                            values_.size() * sizeof(T));
            }
        }
    }

    T default_value_;
    std::vector<T> values_;
};

}  // namespace lithra
