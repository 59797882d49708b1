#include "platform/numerics/detail/cut_coarsening.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include <absl/container/flat_hash_map.h>

namespace lithra::detail {
namespace {

// SIDE_CORNERS[a]: corners of the high side across axis a of an element, then
// the matching corners of the low side of its neighbour along a.
constexpr std::array<std::array<index_t, 4>, 2> SIDE_CORNERS{
    {{1, 3, 0, 2}, {2, 3, 0, 1}}};

index_t find_root(std::vector<index_t>& parent, index_t e) {
    while (parent[e] != e) {
        parent[e] = parent[parent[e]];
        e = parent[e];
    }
    return e;
}

}  // namespace

CutCoarsening coarsen_cut_problem(const CutCurvatureProblem& fine,
                                  const std::array<bool, 2>& coarsened,
                                  absl::Span<const double> fine_element_weights) {
    CutCoarsening result;
    CutCurvatureProblem& coarse = result.coarse;
    result.coarsened = coarsened;
    coarse.origin = fine.origin;
    for (index_t a = 0; a < 2; ++a) {
        coarse.nb_cells[a] = coarsened[a] ? (fine.nb_cells[a] + 1) / 2 : fine.nb_cells[a];
        coarse.cell_lengths[a] = fine.cell_lengths[a] * (coarsened[a] ? 2 : 1);
    }
    const auto coarse_cell_of = [&](const std::array<index_t, 2>& cell) {
        return std::array<index_t, 2>{coarsened[0] ? cell[0] / 2 : cell[0],
                                      coarsened[1] ? cell[1] / 2 : cell[1]};
    };
    // child_of: position 0 to 3 of a fine cell inside its coarse cell.
    const auto child_of = [&](const std::array<index_t, 2>& cell) {
        return (coarsened[0] ? cell[0] % 2 : 0) + 2 * (coarsened[1] ? cell[1] % 2 : 0);
    };

    // Fine elements listed by cell.
    const index_t nb_elements = static_cast<index_t>(fine.elements.size());
    const std::size_t nb_fine_cells = std::size_t{fine.nb_cells[0]} * fine.nb_cells[1];
    const auto cell_index = [&](const std::array<index_t, 2>& cell) {
        return std::size_t{cell[0]} + std::size_t{fine.nb_cells[0]} * cell[1];
    };
    std::vector<index_t> cell_starts(nb_fine_cells + 1, 0);
    for (const CutElement& element : fine.elements)
        ++cell_starts[cell_index(element.cell) + 1];
    std::partial_sum(cell_starts.begin(), cell_starts.end(), cell_starts.begin());
    std::vector<index_t> cell_elements(nb_elements);
    {
        std::vector<index_t> fill(cell_starts.begin(), cell_starts.end() - 1);
        for (index_t e = 0; e < nb_elements; ++e) {
            cell_elements[fill[cell_index(fine.elements[e].cell)]++] = e;
        }
    }

    // Groups of coupled fine elements inside each coarse cell.
    std::vector<index_t> parent(nb_elements);
    std::iota(parent.begin(), parent.end(), 0);
    for (index_t e = 0; e < nb_elements; ++e) {
        const CutElement& element = fine.elements[e];
        for (index_t a = 0; a < 2; ++a) {
            // Only neighbours in the same coarse cell: along a halved axis,
            // from an even cell to the next.
            if (!coarsened[a] || element.cell[a] % 2 != 0 ||
                element.cell[a] + 1 >= fine.nb_cells[a]) {
                continue;
            }
            auto next_cell = element.cell;
            ++next_cell[a];
            const std::size_t next = cell_index(next_cell);
            const auto& corners = SIDE_CORNERS[a];
            for (index_t i = cell_starts[next]; i < cell_starts[next + 1]; ++i) {
                const CutElement& other = fine.elements[cell_elements[i]];
                if (element.value_nodes[corners[0]] == other.value_nodes[corners[2]] &&
                    element.value_nodes[corners[1]] == other.value_nodes[corners[3]]) {
                    parent[find_root(parent, e)] = find_root(parent, cell_elements[i]);
                }
            }
        }
    }

    // Coarse elements, and their fine member in each child cell.
    result.coarse_elements.assign(nb_elements, NO_ID);
    std::vector<index_t> root_element(nb_elements, NO_ID);
    std::vector<std::array<index_t, 4>> members;
    for (index_t e = 0; e < nb_elements; ++e) {
        const index_t root = find_root(parent, e);
        if (root_element[root] == NO_ID) {
            root_element[root] = static_cast<index_t>(coarse.elements.size());
            coarse.elements.push_back({coarse_cell_of(fine.elements[e].cell), {}});
            members.push_back({NO_ID, NO_ID, NO_ID, NO_ID});
        }
        const index_t coarse_element = root_element[root];
        result.coarse_elements[e] = coarse_element;
        if (result.element_weights.size() < coarse.elements.size())
            result.element_weights.resize(coarse.elements.size(), 0.0);
        result.element_weights[coarse_element] +=
            (fine_element_weights.empty() ? 1.0 : fine_element_weights[e]) /
            ((coarsened[0] ? 2 : 1) * (coarsened[1] ? 2 : 1));
        index_t& member = members[coarse_element][child_of(fine.elements[e].cell)];
        if (member == NO_ID)
            member = e;
    }

    // Coarse value nodes: classes of coarse element corners (slot 4 c + q),
    // all at one coarse vertex, that the coarse field takes continuous. Two
    // corners are joined when they stand for the same fine value node (that
    // of the group's fine element in the child cell nearest the corner, the
    // corner child when the group has it), and when fine elements of the two
    // coarse elements are coupled across the coarse side holding the corners.
    // The second rule matters where a group lacks a corner child (along a
    // ragged boundary of the domain): its corner then stands for a fine node
    // off the coarse vertex, and without the rule the coarse element would
    // float free of its neighbours, leaving near-singular coarse modes that
    // cost hundreds of cycles.
    const std::size_t nb_slots = 4 * coarse.elements.size();
    std::vector<index_t> slot_parent(nb_slots);
    std::iota(slot_parent.begin(), slot_parent.end(), 0);
    const auto join = [&](index_t a, index_t b) {
        a = find_root(slot_parent, a);
        b = find_root(slot_parent, b);
        if (a != b)
            slot_parent[std::max(a, b)] = std::min(a, b);
    };
    const index_t coarse_row = coarse.nb_cells[0] + 1;
    const auto vertex_of = [&](const CutElement& element, index_t q) {
        return (element.cell[0] + (q & 1u)) + coarse_row * (element.cell[1] + (q >> 1));
    };
    {
        absl::flat_hash_map<std::uint64_t, index_t> slot_of;
        slot_of.reserve(nb_slots);
        for (std::size_t c = 0; c < coarse.elements.size(); ++c) {
            const CutElement& element = coarse.elements[c];
            for (index_t q = 0; q < 4; ++q) {
                // Children by distance to corner q: q itself, then its two
                // neighbours, then the opposite one.
                const std::array<index_t, 4> children{q, q ^ 1u, q ^ 2u, q ^ 3u};
                index_t member = NO_ID;
                for (const index_t child : children) {
                    member = members[c][child];
                    if (member != NO_ID)
                        break;
                }
                const std::uint64_t key = (std::uint64_t{vertex_of(element, q)} << 32) |
                                          fine.elements[member].value_nodes[q];
                const index_t slot = static_cast<index_t>(4 * c + q);
                const auto [entry, inserted] = slot_of.try_emplace(key, slot);
                if (!inserted)
                    join(entry->second, slot);
            }
        }
    }
    for (index_t e = 0; e < nb_elements; ++e) {
        const CutElement& element = fine.elements[e];
        for (index_t a = 0; a < 2; ++a) {
            // Only neighbours in the next coarse cell.
            if ((coarsened[a] && element.cell[a] % 2 == 0) ||
                element.cell[a] + 1 >= fine.nb_cells[a]) {
                continue;
            }
            auto next_cell = element.cell;
            ++next_cell[a];
            const std::size_t next = cell_index(next_cell);
            const auto& corners = SIDE_CORNERS[a];
            for (index_t i = cell_starts[next]; i < cell_starts[next + 1]; ++i) {
                const index_t f = cell_elements[i];
                const CutElement& other = fine.elements[f];
                if (element.value_nodes[corners[0]] != other.value_nodes[corners[2]] ||
                    element.value_nodes[corners[1]] != other.value_nodes[corners[3]]) {
                    continue;
                }
                const index_t from = 4 * result.coarse_elements[e];
                const index_t to = 4 * result.coarse_elements[f];
                join(from + corners[0], to + corners[2]);
                join(from + corners[1], to + corners[3]);
            }
        }
    }
    std::vector<index_t> node_of_root(nb_slots, NO_ID);
    for (std::size_t c = 0; c < coarse.elements.size(); ++c) {
        CutElement& element = coarse.elements[c];
        for (index_t q = 0; q < 4; ++q) {
            const index_t root = find_root(slot_parent, static_cast<index_t>(4 * c + q));
            if (node_of_root[root] == NO_ID) {
                node_of_root[root] =
                    static_cast<index_t>(coarse.value_node_vertices.size());
                coarse.value_node_vertices.push_back(vertex_of(element, q));
            }
            element.value_nodes[q] = node_of_root[root];
        }
    }

    // Interpolation of each fine value node in the coarse element of its first
    // fine element.
    const std::size_t nb_fine_nodes = fine.value_node_vertices.size();
    std::vector<index_t> first_element(nb_fine_nodes, NO_ID);
    for (index_t e = nb_elements; e-- > 0;) {
        for (const index_t node : fine.elements[e].value_nodes)
            first_element[node] = e;
    }
    result.sources.assign(nb_fine_nodes, {0, 0, 0, 0});
    result.weights.assign(nb_fine_nodes, {0, 0, 0, 0});
    const index_t fine_row = fine.nb_cells[0] + 1;
    for (std::size_t n = 0; n < nb_fine_nodes; ++n) {
        if (first_element[n] == NO_ID)
            continue;
        const CutElement& element =
            coarse.elements[result.coarse_elements[first_element[n]]];
        const index_t vertex = fine.value_node_vertices[n];
        const std::array<index_t, 2> fine_vertex{vertex % fine_row, vertex / fine_row};
        std::array<double, 2> local;
        for (index_t a = 0; a < 2; ++a) {
            local[a] = coarsened[a] ? 0.5 * (fine_vertex[a] - 2.0 * element.cell[a])
                                    : double(fine_vertex[a]) - element.cell[a];
        }
        const auto phi = corner_weights<2>(local);
        for (index_t q = 0; q < 4; ++q) {
            result.sources[n][q] = element.value_nodes[q];
            result.weights[n][q] = phi[q];
        }
    }
    return result;
}

std::vector<ElementSample> coarsen_element_samples(
    const CutCurvatureProblem& fine, const CutCoarsening& coarsening,
    absl::Span<const ElementSample> samples, double weight_factor) {
    std::vector<ElementSample> result(samples.size());
    for (std::size_t s = 0; s < samples.size(); ++s) {
        const ElementSample& from = samples[s];
        ElementSample& to = result[s];
        to.element = coarsening.coarse_elements[from.element];
        to.weight = from.weight * weight_factor;
        to.derivative = from.derivative;
        const auto& fine_cell = fine.elements[from.element].cell;
        const auto& coarse_cell = coarsening.coarse.elements[to.element].cell;
        for (index_t a = 0; a < 2; ++a) {
            to.local[a] =
                coarsening.coarsened[a]
                    ? 0.5 * ((fine_cell[a] - 2 * coarse_cell[a]) + from.local[a])
                    : from.local[a];
        }
    }
    return result;
}

}  // namespace lithra::detail
