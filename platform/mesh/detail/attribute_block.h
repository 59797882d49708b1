// attribute_block.h: the attributes of one element kind as a block of a
// native file.
//
// Block layout: uint32 number of attributes, then per attribute: name
// (uint32 length + bytes), value type name (same), uint8 assignable flag,
// uint8 interpolable flag, uint32 value size, default value bytes, uint64
// value byte count, value bytes (padding of record types written as zeros,
// see AttributeTypeRegistry). Attributes whose value type has no
// registered name (see AttributeTypeRegistry) are not written.
#pragma once

#include "platform/basic/attribute_manager.h"
#include "platform/mesh/detail/byte_stream.h"

namespace lithra {
namespace detail {

void write_attribute_block(const AttributeManager& manager, ByteWriter& out);

// read_attribute_block reads a block whose attributes hold nb_elements values
// each and returns them; nothing is attached to a manager, so a failure
// leaves no half-read attribute anywhere.
std::vector<std::shared_ptr<AttributeBase>> read_attribute_block(ByteReader& in,
                                                                 index_t nb_elements);

}  // namespace detail
}  // namespace lithra
