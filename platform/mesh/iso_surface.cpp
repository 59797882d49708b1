#include "platform/mesh/iso_surface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/geometry/orientation.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace lithra {
namespace {

// Points are collinear in 3D exactly when their projections on the three
// coordinate planes are.
bool collinear(const Point<3>& a, const Point<3>& b, const Point<3>& c) {
    for (local_index_t axis = 0; axis < 3; ++axis) {
        const local_index_t u = (axis + 1) % 3, v = (axis + 2) % 3;
        const auto project = [&](const Point<3>& p) {
            return Point<2>{{p.value(u), p.value(v)}};
        };
        if (orientation_2d(project(a), project(b), project(c)) != Side::zero)
            return false;
    }
    return true;
}

class IsoSurfaceExtractor {
public:
    IsoSurfaceExtractor(const TetrahedralSolid<3>& solid, absl::string_view attribute,
                        double value)
        : solid_(solid),
          field_(solid.vertex_attribute_manager().find_attribute<double>(attribute)),
          value_(value),
          surface_(TriangulatedSurface<3>::create()),
          builder_(TriangulatedSurfaceBuilder<3>::create(*surface_)) {
        for (index_t v = 0; v < solid.nb_vertices(); ++v) {
            if (!std::isfinite(field_->value(v))) {
                throw QuarzelException("[extract_iso_surface] The value at vertex ", v,
                                       " is not finite.");
            }
        }
    }

    std::unique_ptr<TriangulatedSurface<3>> extract() {
        for (index_t t = 0; t < solid_.nb_polyhedra(); ++t)
            process(t);
        builder_->compute_polygon_adjacencies();
        builder_.reset();
        return std::move(surface_);
    }

private:
    int sign(index_t vertex) const {
        const double f = field_->value(vertex);
        return f > value_ ? 1 : (f < value_ ? -1 : 0);
    }

    // vertex_at: the surface vertex at a solid vertex.
    index_t vertex_at(index_t v) {
        const auto found = vertices_.find({v, v});
        if (found != vertices_.end())
            return found->second;
        const index_t created = builder_->create_point(solid_.point(v));
        vertices_.emplace(std::make_pair(v, v), created);
        return created;
    }

    // crossing: the surface vertex where edge (a, b) crosses the value,
    // computed from the edge's lower-numbered end so that every tetrahedron
    // around the edge finds the same point.
    index_t crossing(index_t a, index_t b) {
        if (a > b)
            std::swap(a, b);
        const auto found = vertices_.find({a, b});
        if (found != vertices_.end())
            return found->second;
        const double fa = field_->value(a), fb = field_->value(b);
        const double t = (value_ - fa) / (fb - fa);
        const Point<3>& pa = solid_.point(a);
        const Point<3>& pb = solid_.point(b);
        const Point<3> point = pa + (pb - pa) * t;
        index_t created;
        if (point == pa) {
            created = vertex_at(a);
        } else if (point == pb) {
            created = vertex_at(b);
        } else {
            created = builder_->create_point(point);
        }
        vertices_.emplace(std::make_pair(a, b), created);
        return created;
    }

    // add_triangle orients the triangle so that its normal points to the
    // side above the value: towards `reference` when `reference_above`, away
    // from it otherwise. Triangles flat in doubles are skipped.
    void add_triangle(std::array<index_t, 3> corners, const Point<3>& reference,
                      bool reference_above) {
        if (corners[0] == corners[1] || corners[1] == corners[2] ||
            corners[0] == corners[2])
            return;
        const Point<3>& a = surface_->point(corners[0]);
        const Point<3>& b = surface_->point(corners[1]);
        const Point<3>& c = surface_->point(corners[2]);
        if (collinear(a, b, c))
            return;
        const Side side = orientation_3d(a, b, c, reference);
        if (side == Side::zero)
            return;  // not reached for a tetrahedron that is not flat
        if ((side == Side::positive) != reference_above)
            std::swap(corners[1], corners[2]);
        builder_->create_triangle(corners);
    }

    void process(index_t t) {
        std::array<index_t, 4> vertices;
        std::vector<index_t> above, below, on;
        for (local_index_t k = 0; k < 4; ++k) {
            vertices[k] = solid_.polyhedron_vertex({t, k});
            const int s = sign(vertices[k]);
            (s > 0 ? above : (s < 0 ? below : on)).push_back(vertices[k]);
        }
        if (on.size() == 3) {
            // A facet at the value: taken once, from whichever side meets it
            // first, its normal towards the side above.
            std::array<index_t, 3> key{on[0], on[1], on[2]};
            std::sort(key.begin(), key.end());
            if (!on_facets_.insert(key).second)
                return;
            const bool fourth_above = !above.empty();
            add_triangle({vertex_at(on[0]), vertex_at(on[1]), vertex_at(on[2])},
                         solid_.point(fourth_above ? above[0] : below[0]), fourth_above);
            return;
        }
        if (above.empty() || below.empty())
            return;  // no crossing, or the field only touches the value
        const Point<3>& reference = solid_.point(above[0]);
        std::vector<index_t> corners;
        for (const index_t v : on)
            corners.push_back(vertex_at(v));
        if (above.size() == 2 && below.size() == 2) {
            // A quadrangle: its corners in cyclic order around the tetrahedron.
            corners = {crossing(above[0], below[0]), crossing(above[0], below[1]),
                       crossing(above[1], below[1]), crossing(above[1], below[0])};
            add_triangle({corners[0], corners[1], corners[2]}, reference, true);
            add_triangle({corners[0], corners[2], corners[3]}, reference, true);
            return;
        }
        for (const index_t a : above) {
            for (const index_t b : below)
                corners.push_back(crossing(a, b));
        }
        // One vertex against the others, with or without vertices at the value:
        // three corners.
        add_triangle({corners[0], corners[1], corners[2]}, reference, true);
    }

    const TetrahedralSolid<3>& solid_;
    std::shared_ptr<const ReadOnlyAttribute<double>> field_;
    double value_;
    std::unique_ptr<TriangulatedSurface<3>> surface_;
    std::unique_ptr<TriangulatedSurfaceBuilder<3>> builder_;
    absl::flat_hash_map<std::pair<index_t, index_t>, index_t> vertices_;
    absl::flat_hash_set<std::array<index_t, 3>> on_facets_;
};

}  // namespace

std::unique_ptr<TriangulatedSurface<3>> extract_iso_surface(const TetrahedralSolid<3>& solid,
                                                            absl::string_view attribute,
                                                            double value) {
    if (!solid.vertex_attribute_manager().attribute_exists(attribute)) {
        throw QuarzelException("[extract_iso_surface] The solid has no vertex attribute \"",
                               attribute, "\".");
    }
    return IsoSurfaceExtractor{solid, attribute, value}.extract();
}

}  // namespace lithra
