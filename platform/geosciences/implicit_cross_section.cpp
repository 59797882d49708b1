/*
 * Answers point queries on the implicit field of a cross-section's triangulated surfaces and keeps
 * the horizons stack and per-horizon iso-values in a pimpl Impl that ImplicitCrossSectionBuilder
 * reaches as a friend. implicit_value checks the surface belongs to the model and is triangulated,
 * reads the double vertex attribute, and finds or builds a cached triangle locator for that
 * surface. It then hands the first containing triangle and the point's position in it to
 * interpolate. The cache is filled from const methods, since const on the unique_ptr does not
 * reach the Impl it owns.
 */
#include "platform/geosciences/implicit_cross_section.h"

#include <absl/container/flat_hash_map.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/geosciences/detail/implicit_cross_section_impl.h"

namespace lithra {
namespace {

// interpolate: the field at `point` on a triangle of `mesh` where the point
// lies at `position` (never outside).
double interpolate(const TriangulatedSurface<2>& mesh,
                   const ReadOnlyAttribute<double>& field, index_t triangle,
                   Position position, const Point<2>& point) {
    const auto vertices = mesh.polygon_vertices(triangle);
    // The code relies on Position listing vertex0..vertex2 and edge0..edge2 as contiguous ranges,
    // so subtracting the first code gives the local index 0 to 2; any other position is taken as
    // strictly inside.
    const auto code = static_cast<std::uint8_t>(position);
    if (position >= Position::vertex0 && position <= Position::vertex2) {
        return field.value(vertices[code - static_cast<std::uint8_t>(Position::vertex0)]);
    }
    if (position >= Position::edge0 && position <= Position::edge2) {
        // On an edge the value depends on its two ends only, so that the two
        // triangles sharing the edge agree.
        const index_t k = code - static_cast<std::uint8_t>(Position::edge0);
        const index_t a = vertices[k];
        // Edge k runs from local vertex k to the next one, wrapping: edge2 joins vertex 2 and
        // vertex 0.
        const index_t b = vertices[(k + 1) % 3];
        const Vector<2> edge{mesh.point(a), mesh.point(b)};
        // t is the projection of the point onto the edge, 0 at a and 1 at b; for a at (0,0), b at
        // (2,0) and the point at (0.5,0), t is 0.25 and the value is 0.75*f(a) + 0.25*f(b).
        const double t = Vector<2>{mesh.point(a), point}.dot(edge) / edge.length2();
        return (1 - t) * field.value(a) + t * field.value(b);
    }
    // Strictly inside: the triangle is not flat (flat ones have no inside).
    const auto& p0 = mesh.point(vertices[0]);
    const auto& p1 = mesh.point(vertices[1]);
    const auto& p2 = mesh.point(vertices[2]);
    // Twice the signed area of triangle abc; dividing two such areas cancels both the factor 2 and
    // the triangle's orientation.
    const auto area = [](const Point<2>& a, const Point<2>& b, const Point<2>& c) {
        return (b.value(0) - a.value(0)) * (c.value(1) - a.value(1)) -
               (b.value(1) - a.value(1)) * (c.value(0) - a.value(0));
    };
    const double total = area(p0, p1, p2);
    // Each weight is the sub-triangle opposite its corner over the whole: with corners (0,0),
    // (1,0), (0,1) and the point (0.25,0.25), total is 1, w0 is 0.5 and w1 is 0.25, so w2, taken
    // from the weights summing to 1, is 0.25.
    const double w0 = area(point, p1, p2) / total;
    const double w1 = area(p0, point, p2) / total;
    const double w2 = 1.0 - w0 - w1;
    return w0 * field.value(vertices[0]) + w1 * field.value(vertices[1]) +
           w2 * field.value(vertices[2]);
}

}  // namespace

// Out-of-line definition of the static constexpr member, required before C++17 when the name is
// odr-used.
constexpr absl::string_view ImplicitCrossSection::implicit_attribute_name;

ImplicitCrossSection::ImplicitCrossSection(CrossSection&& cross_section)
    : CrossSection(std::move(cross_section)), impl_(new Impl) {}
ImplicitCrossSection::~ImplicitCrossSection() = default;
ImplicitCrossSection::ImplicitCrossSection(ImplicitCrossSection&& other) noexcept =
    default;
ImplicitCrossSection& ImplicitCrossSection::operator=(
    ImplicitCrossSection&& other) noexcept = default;

ImplicitCrossSection ImplicitCrossSection::clone() const {
    // The copy starts from an empty CrossSection, so its Impl is fresh with no query trees;
    // components come from copy_cross_section, the stack from a stack clone, and the iso-values by
    // value.
    ImplicitCrossSection copy{CrossSection{}};
    copy.copy_cross_section(*this);
    copy.impl_->stack = impl_->stack.clone();
    copy.impl_->horizon_values = impl_->horizon_values;
    return copy;
}

const HorizonsStack<2>& ImplicitCrossSection::horizons_stack() const {
    return impl_->stack;
}

absl::optional<double> ImplicitCrossSection::horizon_implicit_value(
    const Horizon<2>& horizon) const {
    auto found = impl_->horizon_values.find(horizon.id());
    if (found == impl_->horizon_values.end())
        return absl::nullopt;
    return found->second;
}

absl::optional<double> ImplicitCrossSection::implicit_value(const Surface<2>& surface,
                                                            const Point<2>& point) const {
    if (!has_surface(surface.id())) {
        throw QuarzelException(
            "[ImplicitCrossSection::implicit_value] The model has no "
            "surface with uuid ",
            surface.id().string(), ".");
    }
    // The field is read per vertex of triangles, so other SurfaceMesh<2> kinds are refused rather
    // than interpolated.
    const auto* mesh =
        dynamic_cast<const TriangulatedSurface<2>*>(&this->surface(surface.id()).mesh());
    if (mesh == nullptr) {
        throw QuarzelException(
            "[ImplicitCrossSection::implicit_value] The mesh of surface ",
            surface.id().string(), " is not triangulated.");
    }
    const auto& attributes = mesh->vertex_attribute_manager();
    // A mesh without the attribute has no field yet: the result is none, not an error.
    if (!attributes.attribute_exists(implicit_attribute_name))
        return absl::nullopt;
    const auto field = attributes.find_attribute<double>(implicit_attribute_name);

    // operator[] inserts an empty entry on the first query for a surface; the locator is rebuilt
    // when missing or when the surface now has a different mesh object, detected by address.
    auto& tree = impl_->trees[surface.id()];
    if (!tree.locator || tree.mesh != mesh) {
        tree.locator = std::make_unique<detail::TriangleLocator>(*mesh);
        tree.mesh = mesh;
    }
    // Only the first hit is used; on an edge or vertex inside a connected mesh the neighbouring
    // triangles share those vertices, so interpolate gives them the same value.
    const auto hits = tree.locator->containing_triangles(point);
    if (hits.empty())
        return absl::nullopt;
    return interpolate(*mesh, *field, hits.front().triangle, hits.front().position,
                       point);
}

}  // namespace lithra
