// attribute_type_registry.h: stable names of attribute value types, so that
// files can store attributes and give them back with their C++ type.
//
//   AttributeTypeRegistry::register_type<Point<3>>("point3d");
//   auto name = AttributeTypeRegistry::type_name(attribute.value_type());  // "point3d"
//   auto attribute = AttributeTypeRegistry::make_attribute("point3d", "xyz", props, def, values);
//
// Only trivially copyable types can be registered: their values are stored as
// raw bytes. Modules register their own value types when they initialise;
// the basic types (integers, floating point, uuid) are always known.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include <absl/strings/string_view.h>
#include <absl/types/optional.h>
#include <absl/types/span.h>

#include "platform/basic/attribute.h"

namespace lithra {

class AttributeTypeRegistry {
public:
    using Factory = std::function<std::shared_ptr<AttributeBase>(
        std::string name, AttributeProperties properties, absl::Span<const char> default_value,
        absl::Span<const char> values)>;

    // AttributeField: one field of a value type, by its byte offset and size.
    struct AttributeField {
        std::size_t offset;
        std::size_t size;
    };

    // register_type: `fields` lists the fields of a record type with padding
    // between or after them (offsetof and sizeof of each, nested records
    // flattened); empty for a type whose every byte is data. Files write
    // the padding as zeros, so that they are byte-reproducible.
    template <typename T>
    static void register_type(absl::string_view type_name,
                              std::vector<AttributeField> fields = {}) {
        static_assert(std::is_trivially_copyable<T>::value, "raw storage needs it");
        register_factory(typeid(T), type_name, sizeof(T), std::move(fields),
                         [](std::string name, AttributeProperties properties,
                            absl::Span<const char> default_bytes,
                            absl::Span<const char> value_bytes) {
                             T default_value;
                             std::memcpy(static_cast<void*>(&default_value),
                                         default_bytes.data(), sizeof(T));
                             auto attribute = std::make_shared<VariableAttribute<T>>(
                                 std::move(name), default_value, properties, 0);
                             set_raw_values(*attribute, value_bytes);
                             return std::shared_ptr<AttributeBase>(attribute);
                         });
    }

    // type_name of a registered value type, empty when it is not registered.
    static absl::optional<std::string> type_name(const std::type_index& value_type);
    // value_size of a registered type name, empty when it is not registered.
    static absl::optional<std::size_t> value_size(absl::string_view type_name);
    // without_padding: a copy of `values` (a whole number of values of the
    // registered type) with every byte outside the type's fields set to
    // zero. Throws QuarzelException for an unknown type.
    static std::vector<char> without_padding(absl::string_view type_name,
                                             absl::Span<const char> values);
    // make_attribute builds a VariableAttribute of the registered type from raw
    // bytes: one default value, and values whose size is a multiple of it.
    // Throws QuarzelException for an unknown type or sizes that do not match.
    static std::shared_ptr<AttributeBase> make_attribute(absl::string_view type_name,
                                                         std::string name,
                                                         AttributeProperties properties,
                                                         absl::Span<const char> default_value,
                                                         absl::Span<const char> values);

private:
    static void register_factory(const std::type_index& value_type,
                                 absl::string_view type_name, std::size_t value_size,
                                 std::vector<AttributeField> fields, Factory factory);
    static void set_raw_values(AttributeBase& attribute, absl::Span<const char> bytes);
};

}  // namespace lithra
