// implicit_cross_section.h: ImplicitCrossSection, a CrossSection whose
// surface meshes carry an implicit field (a double per vertex, the
// attribute named implicit_attribute_name), with a horizons stack whose
// horizons are iso-values of that field.
//
//   ImplicitCrossSection model{std::move(cross_section)};
//   ImplicitCrossSectionBuilder builder{model};
//   auto stack_builder = builder.horizons_stack_builder();
//   const uuid h = stack_builder.add_horizon();
//   builder.set_horizon_implicit_value(model.horizons_stack().horizon(h), 10.0);
//   absl::optional<double> value = model.implicit_value(surface, Point<2>{{x, y}});
//
// implicit_value locates the point exactly in the surface's triangles
// through a query tree built on first use for each surface and kept until
// ImplicitCrossSectionBuilder::reinitialize_implicit_query_trees or until
// that builder gives the surface another mesh. Building the tree is a const
// operation with a cache, so, like every model, an ImplicitCrossSection is
// used by one thread at a time. Changed only through
// ImplicitCrossSectionBuilder. Movable; copies through clone().
#pragma once

#include <absl/strings/string_view.h>
#include <absl/types/optional.h>

#include "platform/geosciences/cross_section.h"
#include "platform/geosciences/horizons_stack.h"

namespace lithra {

class ImplicitCrossSectionBuilder;

class ImplicitCrossSection : public CrossSection {
public:
    // implicit_attribute_name: the double vertex attribute of the surface
    // meshes (and of computation grids) that holds the implicit field.
    static constexpr absl::string_view implicit_attribute_name = "implicit_value";

    // The horizons stack starts empty and no horizon has a value.
    explicit ImplicitCrossSection(CrossSection&& cross_section);
    ~ImplicitCrossSection() override;
    ImplicitCrossSection(ImplicitCrossSection&& other) noexcept;
    ImplicitCrossSection& operator=(ImplicitCrossSection&& other) noexcept;

    // clone: deep copy (meshes with their attributes, stack, horizon values),
    // same uuids; query trees are rebuilt on demand.
    ImplicitCrossSection clone() const;

    const CrossSection& cross_section() const { return *this; }
    const HorizonsStack<2>& horizons_stack() const;

    // horizon_implicit_value: the iso-value of a horizon of the stack, none
    // when it has not been set.
    absl::optional<double> horizon_implicit_value(const Horizon<2>& horizon) const;

    // implicit_value: the field at a point of a surface of this model,
    // linear in each triangle. A point on a vertex takes the vertex value,
    // on an edge the value interpolated between the edge's two ends; where
    // several triangles hold the point (on edges, on a fault where the mesh is
    // split) the one of smallest index gives the value. None when no triangle
    // holds the point or the mesh has no implicit attribute. Throws
    // QuarzelException when the surface is not this model's, when its mesh is
    // not a TriangulatedSurface<2>, or when the attribute does not hold
    // doubles.
    absl::optional<double> implicit_value(const Surface<2>& surface,
                                          const Point<2>& point) const;

private:
    friend class ImplicitCrossSectionBuilder;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lithra
