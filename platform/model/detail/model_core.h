// model_core.h: what every model holds whatever its kinds of components (its
// uuid, the boundary and internal relations, the unique vertices) and the
// operations that sections and boundary representations share on it and on
// their component stores.
//
//   struct SectionImpl : detail::ModelCore { ...component stores... };
//   const Line<2>& line = detail::component_or_throw(impl.lines, id, SECTION_NAMES,
//                                                    "line");
//   impl.set_unique_vertex({line_id, 0}, 3, nb_line_vertices, SECTION_NAMES);
//
// Messages name the model through ModelNames, so that each model keeps its
// own words ("[Section::line] The section has no Line with uuid ...").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/strings/ascii.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/mesh_element.h"
#include "platform/geometry/point.h"
#include "platform/model/component_range.h"
#include "platform/model/detail/component_modifier.h"
#include "platform/model/detail/component_store.h"
#include "platform/model/detail/relation.h"

namespace lithra {
namespace detail {

// ModelNames: the words of a model's messages: its query class, its builder
// class and how the model calls itself.
struct ModelNames {
    const char* model_class;
    const char* builder_class;
    const char* noun;
};

struct ModelCore {
    // unique_vertex: NO_ID when the component mesh vertex has none.
    index_t unique_vertex(const ComponentMeshVertex& component_mesh_vertex) const;
    // component_mesh_vertices throws QuarzelException for a unique vertex out
    // of range.
    const std::vector<ComponentMeshVertex>& component_mesh_vertices(
        index_t unique_vertex, const ModelNames& names) const;
    std::vector<index_t> component_mesh_vertices(index_t unique_vertex,
                                                 const uuid& component_id,
                                                 const ModelNames& names) const;
    // create_unique_vertices appends nb empty unique vertices and returns the
    // first one's index; throws before the index type would overflow.
    index_t create_unique_vertices(index_t nb, const ModelNames& names);
    // set_unique_vertex ties the component mesh vertex (one of the
    // nb_component_vertices of its mesh) to the unique vertex, untying it
    // from any other first; throws QuarzelException, changing nothing, when
    // either index is out of range.
    void set_unique_vertex(const ComponentMeshVertex& component_mesh_vertex,
                           index_t unique_vertex, index_t nb_component_vertices,
                           const ModelNames& names);
    void untie(const ComponentMeshVertex& component_mesh_vertex);
    // untie_component forgets the ties of vertices [0, nb_vertices) of a
    // component whose mesh is replaced or which is removed.
    void untie_component(const uuid& component, index_t nb_vertices);

    uuid id;
    // boundary: the owner is the bounded component (line of a corner,
    // surface of a line, block of a surface); internal: the owner is the
    // embedding surface or block.
    Relation boundary;
    Relation internal;
    std::vector<std::vector<ComponentMeshVertex>> unique_vertices;
    absl::flat_hash_map<ComponentMeshVertex, index_t> vertex_to_unique;
};

// CoordinateTies ties the vertices of component meshes that share their
// coordinates to one unique vertex each, after clearing every tie.
template <index_t dimension>
class CoordinateTies {
public:
    explicit CoordinateTies(ModelCore& core) : core_(core) {
        core_.unique_vertices.clear();
        core_.vertex_to_unique.clear();
    }
    template <typename Mesh>
    void tie_mesh(const uuid& component, const Mesh& mesh) {
        for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
            Point<dimension> point = mesh.point(v);
            // -0.0 and 0.0 are equal coordinates: make them hash alike.
            for (local_index_t axis = 0; axis < dimension; ++axis)
                point.set_value(axis, point.value(axis) + 0.0);
            auto inserted = at_point_.emplace(point, core_.unique_vertices.size());
            if (inserted.second)
                core_.unique_vertices.emplace_back();
            const ComponentMeshVertex cmv{component, v};
            core_.unique_vertices[inserted.first->second].push_back(cmv);
            core_.vertex_to_unique.emplace(cmv, inserted.first->second);
        }
    }
    template <typename Component>
    void tie_store(const ComponentStore<Component>& store) {
        for (const auto& component : store.components)
            tie_mesh(component->id(), component->mesh());
    }

private:
    ModelCore& core_;
    absl::flat_hash_map<Point<dimension>, index_t> at_point_;
};

// component_or_throw: the component of the store with this uuid; throws
// QuarzelException "[<class>::<where>] The <noun> has no <Type> with uuid
// <id>." when absent.
template <typename Store>
auto& component_or_throw(Store& store, const uuid& id, const char* class_name,
                         const char* noun, const char* where) {
    auto* component = store.find(id);
    if (component == nullptr) {
        using Component = std::remove_pointer_t<decltype(component)>;
        throw QuarzelException(
            "[", class_name, "::", where, "] The ", noun, " has no ",
            std::remove_const_t<Component>::component_type_static().get(), " with uuid ",
            id.string(), ".");
    }
    return *component;
}

template <typename Component>
ComponentRange<Component> all_components(const ComponentStore<Component>& store) {
    std::vector<const Component*> list;
    list.reserve(store.components.size());
    for (const auto& component : store.components)
        list.push_back(component.get());
    return ComponentRange<Component>{std::move(list)};
}

// related_components keeps the ids that are components of the store: a
// relation table holds several kinds (a block's internal items may be
// surfaces, lines and corners) and each query wants one.
template <typename Component>
ComponentRange<Component> related_components(const ComponentStore<Component>& store,
                                             const std::vector<uuid>& ids) {
    std::vector<const Component*> list;
    for (const auto& id : ids) {
        if (const Component* component = store.find(id))
            list.push_back(component);
    }
    return ComponentRange<Component>{std::move(list)};
}

// add_component adds a component with this uuid to the store; throws
// QuarzelException when the uuid already names a component of the model
// (impl.has_component).
template <typename Impl, typename Component>
const uuid& add_component(Impl& impl, ComponentStore<Component>& store, const uuid& id,
                          const ModelNames& names, const char* where) {
    if (impl.has_component(id)) {
        throw QuarzelException("[", names.builder_class, "::", where, "] The uuid ",
                               id.string(), " already names a component of the ",
                               names.noun, ".");
    }
    store.add(ComponentModifier::create<Component>(id));
    return store.components.back()->id();
}

// set_component_mesh gives the component its new mesh and forgets the ties
// of the old mesh's vertices.
template <typename Component, typename Mesh>
void set_component_mesh(ModelCore& core, ComponentStore<Component>& store, const uuid& id,
                        std::unique_ptr<Mesh> mesh, const ModelNames& names,
                        const char* where) {
    auto& component =
        component_or_throw(store, id, names.builder_class, names.noun, where);
    const index_t nb_old = component.mesh().nb_vertices();
    ComponentModifier::set_mesh(component, std::move(mesh));
    core.untie_component(id, nb_old);
}

// relate checks both components and that the pair is not already in the
// other relation, then records (owner, item) in the boundary or the internal
// relation.
template <typename Item, typename Owner>
void relate(ModelCore& core, ComponentStore<Item>& items, const uuid& item,
            ComponentStore<Owner>& owners, const uuid& owner, bool internal,
            const ModelNames& names, const char* where) {
    component_or_throw(items, item, names.builder_class, names.noun, where);
    component_or_throw(owners, owner, names.builder_class, names.noun, where);
    const auto& other = internal ? core.boundary : core.internal;
    if (other.has(owner, item)) {
        throw QuarzelException(
            "[", names.builder_class, "::", where, "] The ",
            absl::AsciiStrToLower(Item::component_type_static().get()),
            internal ? " already bounds this " : " already lies inside this ",
            absl::AsciiStrToLower(Owner::component_type_static().get()), ".");
    }
    (internal ? core.internal : core.boundary).add(owner, item);
}

}  // namespace detail
}  // namespace lithra
