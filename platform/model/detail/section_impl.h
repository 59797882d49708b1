// section_impl.h: the state of a Section, shared by Section (queries) and
// SectionBuilder (changes).
//
//   detail::SectionImpl impl;
//   impl.boundary.add(surface_id, line_id);      // line bounds surface
//   impl.boundary.owners(line_id);               // the surfaces it bounds
#pragma once

#include <memory>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "platform/geometry/mesh_element.h"
#include "platform/model/corner.h"
#include "platform/model/detail/component_store.h"
#include "platform/model/detail/model_core.h"
#include "platform/model/line.h"
#include "platform/model/surface.h"

namespace lithra {
namespace detail {

inline constexpr ModelNames SECTION_NAMES{"Section", "SectionBuilder", "section"};

struct SectionImpl : ModelCore {
    std::unique_ptr<SectionImpl> clone() const;
    bool has_component(const uuid& component) const {
        return corners.has(component) || lines.has(component) || surfaces.has(component);
    }

    ComponentStore<Corner<2>> corners;
    ComponentStore<Line<2>> lines;
    ComponentStore<Surface<2>> surfaces;
};

}  // namespace detail
}  // namespace lithra
