// attribute_manager.h: the attributes of one element kind (vertices, edges,
// polygons, polyhedra, grid vertices, cells), found by name.
//
//   auto& manager = mesh.vertex_attribute_manager();
//   auto ids = manager.find_or_create_attribute<VariableAttribute, uuid>("id", uuid{}, {true, false});
//   auto read = manager.find_attribute<uuid>("id");   // throws when absent
//
// Meshes hand out their managers from const references: attributes are data
// carried by a mesh, not part of its geometry or topology, and the callers
// that compute fields on a mesh they do not own write them this way. Element
// counts are changed only by the owner's builder (resize, delete_elements).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <absl/strings/str_cat.h>
#include <absl/strings/string_view.h>

#include "platform/basic/attribute.h"
#include "platform/basic/quarzel_exception.h"

namespace lithra {

class AttributeManager {
public:
    AttributeManager() = default;
    AttributeManager(const AttributeManager&) = delete;
    AttributeManager& operator=(const AttributeManager&) = delete;
    AttributeManager(AttributeManager&&) = default;
    AttributeManager& operator=(AttributeManager&&) = default;

    index_t nb_elements() const { return nb_elements_; }

    // find_or_create_attribute returns the attribute called name, creating it
    // filled with default_value when absent. Throws when an attribute of that
    // name exists with another storage or value type; nothing is changed then.
    template <template <typename> class Storage, typename T>
    std::shared_ptr<Storage<T>> find_or_create_attribute(absl::string_view name,
                                                         T default_value,
                                                         AttributeProperties properties = {}) {
        auto found = attributes_.find(std::string(name));
        if (found != attributes_.end()) {
            auto typed = std::dynamic_pointer_cast<Storage<T>>(found->second);
            if (!typed) {
                throw QuarzelException(
                    "[AttributeManager::find_or_create_attribute] Do not instantiate an "
                    "attribute if an instantiated attribute of the same name with different "
                    "storage already exists.");
            }
            return typed;
        }
        auto created = std::make_shared<Storage<T>>(std::string(name), std::move(default_value),
                                                    properties, nb_elements_);
        attributes_.emplace(std::string(name), created);
        return created;
    }

    // find_attribute returns a read-only handle on the attribute called name.
    // Throws when it is absent or holds another value type.
    template <typename T>
    std::shared_ptr<const ReadOnlyAttribute<T>> find_attribute(absl::string_view name) const {
        auto typed = std::dynamic_pointer_cast<const ReadOnlyAttribute<T>>(
            find_generic_attribute(name));
        if (!typed) {
            throw QuarzelException("[AttributeManager::find_attribute] The attribute \"", name,
                                   "\" holds values of another type.");
        }
        return typed;
    }

    // find_generic_attribute returns the attribute called name whatever its
    // type; throws when it is absent.
    std::shared_ptr<const AttributeBase> find_generic_attribute(absl::string_view name) const;

    bool attribute_exists(absl::string_view name) const;
    // delete_attribute removes the attribute from the manager; handles held
    // elsewhere keep the values alive but no longer follow element changes.
    void delete_attribute(absl::string_view name);
    // attribute_names in alphabetical order.
    std::vector<std::string> attribute_names() const;

    // Element bookkeeping, called by the owner's builders.
    void resize(index_t nb_elements);
    void delete_elements(const std::vector<bool>& to_delete);
    void permute_elements(absl::Span<const index_t> new_to_old);
    void copy_element(index_t from, index_t to);
    void clear();

    // copy replaces this manager's content by deep copies of from's attributes.
    void copy(const AttributeManager& from);

    // adopt_attribute inserts an attribute built elsewhere (by a file reader);
    // its element count must be nb_elements().
    void adopt_attribute(std::shared_ptr<AttributeBase> attribute);

private:
    index_t nb_elements_{0};
    std::map<std::string, std::shared_ptr<AttributeBase>, std::less<>> attributes_;
};

}  // namespace lithra
