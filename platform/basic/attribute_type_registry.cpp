/*
 * Maps value types to registered names, and names to factories that rebuild attributes from raw
 * bytes. Everything lives in one process-wide table guarded by a mutex. The basic integer,
 * floating and uuid types are registered on the first call through registry(). Each type can also
 * record which of its bytes belong to fields, so without_padding can zero the rest. Lookups copy
 * what they need under the lock and release it before working on bytes or calling a factory.
 */
#include "platform/basic/attribute_type_registry.h"

#include <cstdint>
#include <mutex>

#include <absl/container/flat_hash_map.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/basic/uuid.h"

namespace lithra {
namespace {

struct RegisteredType {
    std::string name;
    std::size_t value_size;
    // data[b]: byte b of a value belongs to a field; empty when all do.
    std::vector<bool> data;
    AttributeTypeRegistry::Factory factory;
};

struct Registry {
    std::mutex mutex;
    absl::flat_hash_map<std::type_index, std::string> names;
    absl::flat_hash_map<std::string, RegisteredType> types;
};

Registry& storage() {
    // The table is created on the first call and never destroyed.
    static auto* types = new Registry;
    return *types;
}

void register_basic_types() {
    AttributeTypeRegistry::register_type<std::int8_t>("int8");
    AttributeTypeRegistry::register_type<std::uint8_t>("uint8");
    AttributeTypeRegistry::register_type<std::int32_t>("int32");
    AttributeTypeRegistry::register_type<std::uint32_t>("uint32");
    AttributeTypeRegistry::register_type<std::int64_t>("int64");
    AttributeTypeRegistry::register_type<std::uint64_t>("uint64");
    AttributeTypeRegistry::register_type<float>("float32");
    AttributeTypeRegistry::register_type<double>("float64");
    AttributeTypeRegistry::register_type<uuid>("uuid");
}

// registry is the storage with the basic types registered on first use.
Registry& registry() {
    // Function-local static initialisation runs register_basic_types once, even when several
    // threads make the first call together.
    static const bool basic_types_registered = (register_basic_types(), true);
    (void)basic_types_registered;
    return storage();
}

}  // namespace

void AttributeTypeRegistry::register_factory(const std::type_index& value_type,
                                             absl::string_view type_name,
                                             std::size_t value_size,
                                             std::vector<AttributeField> fields,
                                             Factory factory) {
    std::vector<bool> data;
    // The byte mask is built only when fields are given. For example, value_size 16 with fields at
    // offset 0 size 8 and offset 12 size 4 leaves bytes 8 to 11 false.
    if (!fields.empty()) {
        data.assign(value_size, false);
        for (const auto& field : fields) {
            // A field reaching past the value throws before anything is stored.
            if (field.offset + field.size > value_size) {
                throw QuarzelException("[AttributeTypeRegistry::register_type] A field of \"",
                                       type_name, "\" lies outside its ", value_size,
                                       " bytes.");
            }
            for (std::size_t b = field.offset; b < field.offset + field.size; ++b)
                data[b] = true;
        }
    }
    // storage(), not registry(): the basic types register through here from
    // inside registry()'s first call.
    auto& all = storage();
    std::lock_guard<std::mutex> guard(all.mutex);
    // Registering a type or name again overwrites its earlier entry.
    all.names[value_type] = std::string(type_name);
    all.types[std::string(type_name)] = {std::string(type_name), value_size, std::move(data),
                                         std::move(factory)};
}

std::vector<char> AttributeTypeRegistry::without_padding(absl::string_view type_name,
                                                         absl::Span<const char> values) {
    std::vector<bool> data;
    {
        auto& all = registry();
        std::lock_guard<std::mutex> guard(all.mutex);
        auto found = all.types.find(std::string(type_name));
        if (found == all.types.end()) {
            throw QuarzelException("[AttributeTypeRegistry::without_padding] Unknown value type \"",
                                   type_name, "\".");
        }
        data = found->second.data;
    }
    // When a mask exists it is exactly one value long, so byte b falls at position b % size within
    // its value. With the 16-byte mask above and two values, bytes 8 to 11 and 24 to 27 are
    // zeroed.
    std::vector<char> copy(values.begin(), values.end());
    if (data.empty())
        return copy;
    for (std::size_t b = 0; b < copy.size(); ++b) {
        if (!data[b % data.size()])
            copy[b] = 0;
    }
    return copy;
}

absl::optional<std::string> AttributeTypeRegistry::type_name(
    const std::type_index& value_type) {
    auto& all = registry();
    std::lock_guard<std::mutex> guard(all.mutex);
    auto found = all.names.find(value_type);
    // An unregistered type gives nullopt rather than throwing.
    if (found == all.names.end()) return absl::nullopt;
    return found->second;
}

absl::optional<std::size_t> AttributeTypeRegistry::value_size(absl::string_view type_name) {
    auto& all = registry();
    std::lock_guard<std::mutex> guard(all.mutex);
    auto found = all.types.find(std::string(type_name));
    if (found == all.types.end()) return absl::nullopt;
    return found->second.value_size;
}

std::shared_ptr<AttributeBase> AttributeTypeRegistry::make_attribute(
    absl::string_view type_name, std::string name, AttributeProperties properties,
    absl::Span<const char> default_value, absl::Span<const char> values) {
    Factory factory;
    std::size_t value_size = 0;
    {
        auto& all = registry();
        std::lock_guard<std::mutex> guard(all.mutex);
        auto found = all.types.find(std::string(type_name));
        if (found == all.types.end()) {
            throw QuarzelException("[AttributeTypeRegistry::make_attribute] Unknown value type \"",
                                   type_name, "\" for attribute \"", name, "\".");
        }
        factory = found->second.factory;
        value_size = found->second.value_size;
    }
    // The default must be exactly one value, and the values a whole number of values. Empty values
    // pass because 0 % value_size is 0.
    if (default_value.size() != value_size || values.size() % value_size != 0) {
        throw QuarzelException("[AttributeTypeRegistry::make_attribute] The bytes of attribute \"",
                               name, "\" do not match values of type \"", type_name, "\".");
    }
    // The factory runs after the lock is released, so it can call back into the registry.
    return factory(std::move(name), properties, default_value, values);
}

void AttributeTypeRegistry::set_raw_values(AttributeBase& attribute,
                                           absl::Span<const char> bytes) {
    // AttributeTypeRegistry is a friend of AttributeBase, so it can reach the private
    // assign_raw_values on others' behalf.
    attribute.assign_raw_values(bytes);
}

}  // namespace lithra
