/*
 * Answers point queries on the implicit field of a structural model's block meshes and keeps the
 * horizons stack and per-horizon iso-values in a pimpl Impl that ImplicitStructuralModelBuilder
 * reaches as a friend. implicit_value checks that the block is the model's, reads the double
 * vertex attribute, and finds or builds a cached tetrahedron locator for the block. It passes the
 * first containing tetrahedron and the point's position in it to interpolate, which picks vertex,
 * edge, facet or volume weights. The cache is filled from const methods, since const on the
 * unique_ptr does not reach the Impl it owns.
 */
#include "platform/geosciences/implicit_structural_model.h"

#include <cmath>

#include "platform/basic/quarzel_exception.h"
#include "platform/geosciences/detail/implicit_structural_model_impl.h"

namespace lithra {
namespace {

// Scalar triple product (b - a) x (c - a) . (d - a): six times the signed volume of abcd, so a
// ratio of two such values is a volume weight independent of orientation.
double determinant(const Point<3>& a, const Point<3>& b, const Point<3>& c,
                   const Point<3>& d) {
    return cross(Vector<3>{a, b}, Vector<3>{a, c}).dot(Vector<3>{a, d});
}

// interpolate: the field at `point` on tetrahedron `tetrahedron` of `mesh`
// where the point lies at `position` (never outside).
double interpolate(const SolidMesh<3>& mesh, const ReadOnlyAttribute<double>& field,
                   index_t tetrahedron, Position position, const Point<3>& point) {
    const auto vertices = mesh.polyhedron_vertices(tetrahedron);
    const auto code = static_cast<std::uint8_t>(position);
    // The code relies on Position listing vertex0..vertex3, edge01..edge23 and facet0..facet3 as
    // contiguous ranges; subtracting a range's first code gives the local vertex or the row of
    // Tetrahedron::edge_vertices or facet_vertices, and any other position is taken as strictly
    // inside.
    if (position >= Position::vertex0 && position <= Position::vertex3) {
        return field.value(vertices[code - static_cast<std::uint8_t>(Position::vertex0)]);
    }
    if (position >= Position::edge01 && position <= Position::edge23) {
        const auto& ends = Tetrahedron::edge_vertices[code - static_cast<std::uint8_t>(
                                                                 Position::edge01)];
        const index_t a = vertices[ends[0]];
        const index_t b = vertices[ends[1]];
        const Vector<3> edge{mesh.point(a), mesh.point(b)};
        // t is the point's projection on the edge, 0 at a and 1 at b, so only the two edge ends
        // contribute.
        const double t = Vector<3>{mesh.point(a), point}.dot(edge) / edge.length2();
        return (1 - t) * field.value(a) + t * field.value(b);
    }
    if (position >= Position::facet0 && position <= Position::facet3) {
        const auto& local = Tetrahedron::facet_vertices[code - static_cast<std::uint8_t>(
                                                                   Position::facet0)];
        std::array<index_t, 3> corner;
        std::array<Point<3>, 3> p;
        for (local_index_t k = 0; k < 3; ++k) {
            corner[k] = vertices[local[k]];
            p[k] = mesh.point(corner[k]);
        }
        // The point is on the facet: each weight is the area of the
        // sub-triangle opposite its corner over the facet's area.
        const auto area = [](const Point<3>& a, const Point<3>& b, const Point<3>& c) {
            return cross(Vector<3>{a, b}, Vector<3>{a, c}).length();
        };
        const double total = area(p[0], p[1], p[2]);
        const double w0 = area(point, p[1], p[2]) / total;
        const double w1 = area(p[0], point, p[2]) / total;
        // w2 comes from the weights summing to 1, which saves computing a third area.
        const double w2 = 1.0 - w0 - w1;
        return w0 * field.value(corner[0]) + w1 * field.value(corner[1]) +
               w2 * field.value(corner[2]);
    }
    // Strictly inside: the tetrahedron is not flat (flat ones have no inside).
    std::array<Point<3>, 4> p;
    for (local_index_t k = 0; k < 4; ++k)
        p[k] = mesh.point(vertices[k]);
    const double total = determinant(p[0], p[1], p[2], p[3]);
    // Each weight replaces one corner by the point: for corners (0,0,0), (1,0,0), (0,1,0), (0,0,1)
    // and the point (0.25,0.25,0.25), total is 1 and w0, w1, w2 are each 0.25, leaving w3 = 0.25.
    const double w0 = determinant(point, p[1], p[2], p[3]) / total;
    const double w1 = determinant(p[0], point, p[2], p[3]) / total;
    const double w2 = determinant(p[0], p[1], point, p[3]) / total;
    const double w3 = 1.0 - w0 - w1 - w2;
    return w0 * field.value(vertices[0]) + w1 * field.value(vertices[1]) +
           w2 * field.value(vertices[2]) + w3 * field.value(vertices[3]);
}

}  // namespace

// Out-of-line definition of the static constexpr member, required before C++17 when the name is
// odr-used.
constexpr absl::string_view ImplicitStructuralModel::implicit_attribute_name;

ImplicitStructuralModel::ImplicitStructuralModel(StructuralModel&& structural_model)
    : StructuralModel(std::move(structural_model)), impl_(new Impl) {}
ImplicitStructuralModel::~ImplicitStructuralModel() = default;
ImplicitStructuralModel::ImplicitStructuralModel(
    ImplicitStructuralModel&& other) noexcept = default;
ImplicitStructuralModel& ImplicitStructuralModel::operator=(
    ImplicitStructuralModel&& other) noexcept = default;

ImplicitStructuralModel ImplicitStructuralModel::clone() const {
    // The copy starts from an empty StructuralModel, so its Impl is fresh and holds no locators;
    // blocks come from copy_structural_model, the stack from a stack clone, and the iso-values by
    // value.
    ImplicitStructuralModel copy{StructuralModel{}};
    copy.copy_structural_model(*this);
    copy.impl_->stack = impl_->stack.clone();
    copy.impl_->horizon_values = impl_->horizon_values;
    return copy;
}

const HorizonsStack<3>& ImplicitStructuralModel::horizons_stack() const {
    return impl_->stack;
}

absl::optional<double> ImplicitStructuralModel::horizon_implicit_value(
    const Horizon<3>& horizon) const {
    auto found = impl_->horizon_values.find(horizon.id());
    if (found == impl_->horizon_values.end())
        return absl::nullopt;
    return found->second;
}

absl::optional<double> ImplicitStructuralModel::implicit_value(
    const Block<3>& block, const Point<3>& point) const {
    if (!has_block(block.id())) {
        throw QuarzelException(
            "[ImplicitStructuralModel::implicit_value] The model has no block with uuid ",
            block.id().string(), ".");
    }
    const auto& mesh = this->block(block.id()).mesh();
    const auto& attributes = mesh.vertex_attribute_manager();
    // A mesh without the attribute has no field yet, so the result is none rather than an error.
    if (!attributes.attribute_exists(implicit_attribute_name))
        return absl::nullopt;
    const auto field = attributes.find_attribute<double>(implicit_attribute_name);

    // operator[] adds an empty entry on the first query for a block; the locator is rebuilt when
    // missing or when the block now has a different mesh object, compared by address.
    auto& tree = impl_->trees[block.id()];
    if (!tree.locator || tree.mesh != &mesh) {
        tree.locator = std::make_unique<detail::TetrahedronLocator>(mesh);
        tree.mesh = &mesh;
    }
    // Only the first hit is used; where tetrahedra share a vertex, edge or facet, interpolate
    // reads only the shared vertices, so they agree there.
    const auto hits = tree.locator->containing_tetrahedra(point);
    if (hits.empty())
        return absl::nullopt;
    return interpolate(mesh, *field, hits.front().tetrahedron, hits.front().position,
                       point);
}

}  // namespace lithra
