#include "implicitation/impliciters/mesh_vertex_lattice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <absl/types/span.h>

namespace lithra {
namespace detail {
namespace {

constexpr std::uint64_t MAXIMUM_NB_CELLS = 10000000;
// A vertex this far from its lattice line, in cells, is still on it.
constexpr double ROUNDING = 1e-6;

// exact_length: among the doubles a few units in the last place around
// `length`, one with which first + line * length gives every coordinate
// exactly, as the grid builder that laid them out did; `length` when none
// does. Vertices then sit exactly on the grid's lines, where reading the
// field takes the node's value without locating anything.
double exact_length(absl::Span<const double> lines, double length) {
    const auto matches = [&](double candidate) {
        for (std::size_t line = 1; line < lines.size(); ++line) {
            if (lines.front() + line * candidate != lines[line])
                return false;
        }
        return true;
    };
    double below = length, above = length;
    for (int step = 0; step < 4; ++step) {
        if (matches(below))
            return below;
        if (matches(above))
            return above;
        below = std::nextafter(below, 0.0);
        above = std::nextafter(above, HUGE_VAL);
    }
    return length;
}

}  // namespace

std::optional<LightRegularGrid<3>> mesh_vertex_lattice(const SolidMesh<3>& mesh) {
    const index_t nb_vertices = mesh.nb_vertices();
    if (nb_vertices == 0)
        return std::nullopt;
    Point<3> origin;
    std::array<index_t, 3> cells{};
    std::array<double, 3> lengths{};
    std::uint64_t nb_cells = 1;
    std::vector<double> coordinates(nb_vertices);
    for (local_index_t axis = 0; axis < 3; ++axis) {
        for (index_t v = 0; v < nb_vertices; ++v)
            coordinates[v] = mesh.point(v).value(axis);
        std::sort(coordinates.begin(), coordinates.end());
        const auto end = std::unique(coordinates.begin(), coordinates.end());
        const auto nb_lines = static_cast<std::uint64_t>(end - coordinates.begin());
        nb_cells *= nb_lines - 1;
        if (nb_lines < 2 || nb_cells > MAXIMUM_NB_CELLS)
            return std::nullopt;
        const double first = coordinates.front();
        const auto lines = absl::MakeConstSpan(coordinates.data(), nb_lines);
        double length = (lines.back() - first) / (nb_lines - 1);
        for (std::uint64_t line = 1; line + 1 < nb_lines; ++line) {
            const double expected = first + line * length;
            if (!(std::abs(lines[line] - expected) <= ROUNDING * length))
                return std::nullopt;
        }
        length = exact_length(lines, length);
        origin.set_value(axis, first);
        cells[axis] = static_cast<index_t>(nb_lines - 1);
        lengths[axis] = length;
    }
    return LightRegularGrid<3>{origin, cells, lengths};
}

}  // namespace detail
}  // namespace lithra
