/*
 * Serialises the attributes of an AttributeManager into a ByteWriter and reads them back from a
 * ByteReader as detached attribute objects. AttributeTypeRegistry maps value types to names, sizes
 * and bytes without padding. Writing filters the attributes first and then emits them. Reading
 * checks each header against the registry and the expected element count before it takes the value
 * bytes.
 */
#include "platform/mesh/detail/attribute_block.h"

#include "platform/basic/attribute_type_registry.h"

namespace lithra {
namespace detail {

void write_attribute_block(const AttributeManager& manager, ByteWriter& out) {
    std::vector<std::shared_ptr<const AttributeBase>> written;
    std::vector<std::string> type_names;
    // The filtering pass comes first because the block starts with the number of attributes
    // actually written.
    for (const auto& name : manager.attribute_names()) {
        auto attribute = manager.find_generic_attribute(name);
        auto type_name = AttributeTypeRegistry::type_name(attribute->value_type());
        // Besides types without a registered name, attributes whose values are zero bytes long are
        // also skipped.
        if (!type_name || attribute->value_size() == 0) {
            continue;
        }
        written.push_back(std::move(attribute));
        type_names.push_back(std::move(*type_name));
    }
    out.put<std::uint32_t>(static_cast<std::uint32_t>(written.size()));
    for (std::size_t a = 0; a < written.size(); ++a) {
        const auto& attribute = *written[a];
        out.put_string(attribute.name());
        out.put_string(type_names[a]);
        out.put<std::uint8_t>(attribute.properties().assignable ? 1 : 0);
        out.put<std::uint8_t>(attribute.properties().interpolable ? 1 : 0);
        out.put<std::uint32_t>(static_cast<std::uint32_t>(attribute.value_size()));
        // Record types may hold padding that assignments leave undefined:
        // only their fields are written, the padding as zeros.
        out.put_bytes(
            AttributeTypeRegistry::without_padding(type_names[a], attribute.raw_default_value()));
        // This is the byte count of the raw values, which the reader checks against the value size
        // times the element count.
        out.put<std::uint64_t>(attribute.raw_values().size());
        out.put_bytes(
            AttributeTypeRegistry::without_padding(type_names[a], attribute.raw_values()));
    }
}

std::vector<std::shared_ptr<AttributeBase>> read_attribute_block(ByteReader& in,
                                                                 index_t nb_elements) {
    const auto nb_attributes = in.get<std::uint32_t>("attribute count");
    std::vector<std::shared_ptr<AttributeBase>> attributes;
    for (std::uint32_t a = 0; a < nb_attributes; ++a) {
        auto name = in.get_string("attribute name");
        const auto type_name = in.get_string("attribute type");
        const bool assignable = in.get<std::uint8_t>("attribute properties") != 0;
        const bool interpolable = in.get<std::uint8_t>("attribute properties") != 0;
        const auto value_size = in.get<std::uint32_t>("attribute value size");
        const auto known_size = AttributeTypeRegistry::value_size(type_name);
        // fail never returns, so *known_size below is reached only when the type is known.
        if (!known_size) {
            in.fail(absl::StrCat("attribute \"", name, "\" has the unknown type \"", type_name,
                                 "\""));
        }
        if (*known_size != value_size) {
            in.fail(absl::StrCat("attribute \"", name, "\" has values of ", value_size,
                                 " bytes where its type has ", *known_size));
        }
        const auto default_value = in.take(value_size, "attribute default value");
        const auto nb_bytes = in.get<std::uint64_t>("attribute size");
        // The product is taken in 64 bits. For example, 8-byte values over 1000 elements must hold
        // exactly 8000 bytes.
        if (nb_bytes != std::uint64_t(value_size) * nb_elements) {
            in.fail(absl::StrCat("attribute \"", name, "\" has ", nb_bytes, " bytes for ",
                                 nb_elements, " elements"));
        }
        const auto values = in.take(nb_bytes, "attribute values");
        // The registry rebuilds each attribute from its type name, properties, default value and
        // values.
        attributes.push_back(AttributeTypeRegistry::make_attribute(
            type_name, std::move(name), {assignable, interpolable}, default_value, values));
    }
    return attributes;
}

}  // namespace detail
}  // namespace lithra
