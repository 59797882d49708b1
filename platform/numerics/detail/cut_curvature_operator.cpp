/*
 * Assembles and applies a sparse symmetric matrix for a curvature problem on a cut grid. Its terms
 * are a diagonal ridge term, second differences along rows of value nodes that cross coupled
 * element sides, one mixed cross difference per element, and a 4x4 data block for each element
 * that has samples. The constructor gathers all terms, merging repeated second-difference rows
 * through a temporary per-centre linked list. It then computes the smoother scaling and sorts each
 * kind of term by band. apply uses those bands to evaluate y = A x in parallel, and for_each_entry
 * lists the same entries one term at a time.
 */
#include "platform/numerics/detail/cut_curvature_operator.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace lithra::detail {
namespace {

inline double square(double value) {
    return value * value;
}

// SIDE_CORNERS[a]: corners of the high side across axis a of an element, then
// the matching corners of the low side of its neighbour along a.
constexpr std::array<std::array<index_t, 4>, 2> SIDE_CORNERS{
    {{1, 3, 0, 2}, {2, 3, 0, 1}}};
// ROW_START_CORNERS[a]: for the two rows crossing the side, the corner of the
// element where each row starts.
constexpr std::array<std::array<index_t, 2>, 2> ROW_START_CORNERS{{{0, 2}, {0, 1}}};

}  // namespace

CutCurvatureOperator::CutCurvatureOperator(const CutCurvatureProblem& problem,
                                           absl::Span<const ElementSample> samples,
                                           const CurvatureFactors& factors,
                                           absl::Span<const double> element_weights) {
    const index_t nb_nodes = static_cast<index_t>(problem.value_node_vertices.size());
    const std::array<double, 2>& h = problem.cell_lengths;
    const double volume = h[0] * h[1];
    ridge_.assign(nb_nodes, 0.0);
    // The cross difference x0 - x1 - x2 + x3 over (h0 h1) approximates the mixed second
    // derivative, so dividing its square by (h0 h1)^2 and multiplying by the cell volume
    // integrates it over the cell.
    mixed_weight_ =
        factors.smoothing * factors.mixed_scales[0] * 2 * volume / square(h[0] * h[1]);
    // With no element weights, mixed_weights_ stays empty and every element uses mixed_weight_;
    // apply_band, compute_smoother_scaling and for_each_entry all test that emptiness.
    const bool weighted = !element_weights.empty();
    const auto element_weight = [&](std::size_t e) {
        return weighted ? element_weights[e] : 1.0;
    };
    mixed_nodes_.reserve(problem.elements.size());
    for (std::size_t e = 0; e < problem.elements.size(); ++e) {
        const CutElement& element = problem.elements[e];
        mixed_nodes_.push_back(element.value_nodes);
        if (weighted)
            mixed_weights_.push_back(mixed_weight_ * element_weight(e));
        for (const index_t node : element.value_nodes) {
            // Each of the four corners takes a quarter of the cell volume, so an element of weight
            // 1 adds the ridge factor times its volume in all.
            ridge_[node] += factors.ridge * volume / 4 * element_weight(e);
        }
    }

    // Elements listed by cell, to find the neighbours of each element.
    const std::size_t nb_cells = std::size_t{problem.nb_cells[0]} * problem.nb_cells[1];
    // Counts per cell are stored one slot ahead, so after the prefix sum cell_starts[c] ..
    // cell_starts[c + 1] spans the elements of cell c in cell_elements; on a 4 x 2 grid, cell (2,
    // 1) has index 2 + 4 * 1 = 6.
    std::vector<index_t> cell_starts(nb_cells + 1, 0);
    const auto cell_index = [&](const CutElement& element) {
        return std::size_t{element.cell[0]} +
               std::size_t{problem.nb_cells[0]} * element.cell[1];
    };
    for (const CutElement& element : problem.elements)
        ++cell_starts[cell_index(element) + 1];
    std::partial_sum(cell_starts.begin(), cell_starts.end(), cell_starts.begin());
    std::vector<index_t> cell_elements(problem.elements.size());
    {
        // fill holds each cell's next free slot, a copy so that cell_starts stays intact.
        std::vector<index_t> fill(cell_starts.begin(), cell_starts.end() - 1);
        for (index_t e = 0; e < problem.elements.size(); ++e) {
            cell_elements[fill[cell_index(problem.elements[e])]++] = e;
        }
    }

    // second_heads_[node] starts the list of second-difference rows centred on that node, chained
    // through second_next_, so add_second_difference can find a repeated row without scanning all
    // of them.
    second_heads_.assign(nb_nodes, NO_ID);
    for (std::size_t e = 0; e < problem.elements.size(); ++e) {
        const CutElement& element = problem.elements[e];
        for (index_t a = 0; a < 2; ++a) {
            // An element in the last cell along a has no neighbour there and adds no second
            // difference along a.
            if (element.cell[a] + 1 >= problem.nb_cells[a])
                continue;
            // The squared difference divided by h^4 is the squared second derivative; each coupled
            // side yields two rows, and each row is given half the volume.
            const double weight = factors.smoothing * factors.second_scales[a] * volume /
                                  2 / square(square(h[a]));
            const std::size_t next_cell =
                cell_index(element) + (a == 0 ? 1 : std::size_t{problem.nb_cells[0]});
            const auto& corners = SIDE_CORNERS[a];
            for (index_t i = cell_starts[next_cell]; i < cell_starts[next_cell + 1];
                 ++i) {
                const CutElement& next = problem.elements[cell_elements[i]];
                // Only a neighbour sharing both value nodes of the side is coupled; a cut gives
                // the two sides distinct nodes, so no second difference reaches across it.
                if (element.value_nodes[corners[0]] != next.value_nodes[corners[2]] ||
                    element.value_nodes[corners[1]] != next.value_nodes[corners[3]]) {
                    continue;
                }
                // A pair of elements weighs the mean of their weights, so a row between a full
                // element and one of weight 0.25 gets 0.625 of the full weight.
                const double pair_weight =
                    weight * 0.5 * (element_weight(e) + element_weight(cell_elements[i]));
                // Each row runs start corner, side corner, then the neighbour's far corner, found
                // by flipping bit 0 (across x) or bit 1 (across y) of the neighbour's side corner.
                // For a = 0, r = 0 this gives corners 0 and 1 of the element, then corner 0 ^ 1 =
                // 1 of the neighbour.
                for (index_t r = 0; r < 2; ++r) {
                    const index_t start = ROW_START_CORNERS[a][r];
                    add_second_difference(
                        element.value_nodes[start], element.value_nodes[corners[r]],
                        next.value_nodes[corners[r + 2] ^ (a == 0 ? 1 : 2)], pair_weight);
                }
            }
        }
    }
    // The lookup lists are needed only during assembly, so their memory is released here.
    second_heads_.clear();
    second_heads_.shrink_to_fit();
    second_next_.clear();
    second_next_.shrink_to_fit();

    // Data terms, element by element.
    std::vector<std::size_t> order(samples.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorting samples by element brings all samples of one element together, so each element gets
    // a single accumulated matrix.
    std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
        return samples[i].element < samples[j].element;
    });
    index_t last_element = NO_ID;
    for (const std::size_t s : order) {
        const ElementSample& sample = samples[s];
        // A new element starts a new zeroed 4x4 block; later samples of the same element add into
        // it.
        if (sample.element != last_element) {
            data_nodes_.push_back(problem.elements[sample.element].value_nodes);
            data_matrices_.push_back({});
            last_element = sample.element;
        }
        const auto phi =
            sample_row<2>(sample.local, sample.derivative, problem.cell_lengths);
        auto& matrix = data_matrices_.back();
        for (index_t q = 0; q < 4; ++q) {
            for (index_t r = 0; r < 4; ++r)
                matrix[q * 4 + r] += sample.weight * phi[q] * phi[r];
        }
    }
    // The scaling reads all terms before split_into_bands reorders them, and it does not depend on
    // their order.
    compute_smoother_scaling();
    split_into_bands(problem);
}

void CutCurvatureOperator::split_into_bands(const CutCurvatureProblem& problem) {
    // Band of a node: the grid row of its vertex, before or from the row
    // that leaves half the nodes below it.
    const index_t row_length = problem.nb_cells[0] + 1;
    std::vector<index_t> nodes_per_row(problem.nb_cells[1] + 1, 0);
    for (const index_t vertex : problem.value_node_vertices)
        ++nodes_per_row[vertex / row_length];
    // split_row is the first row whose nodes would push the count below it past half: rows of 3,
    // 3, 3, 3 nodes give split_row 2, so band 0 holds rows 0 and 1.
    index_t split_row = 0;
    for (std::size_t below = 0;
         split_row < nodes_per_row.size() &&
         2 * (below + nodes_per_row[split_row]) <= problem.value_node_vertices.size();
         ++split_row) {
        below += nodes_per_row[split_row];
    }
    // A term lies in band 0 or 1 when all its nodes do, and in the straddling band NB_BANDS
    // otherwise.
    const auto band_of_terms = [&](const index_t* nodes, index_t nb) {
        index_t band = NO_ID;
        for (index_t k = 0; k < nb; ++k) {
            const index_t node_band =
                problem.value_node_vertices[nodes[k]] / row_length < split_row ? 0 : 1;
            if (band == NO_ID)
                band = node_band;
            else if (band != node_band)
                return index_t{NB_BANDS};
        }
        return band;
    };
    // reorder sorts the terms of one kind by band (stably) and records where
    // each band starts.
    const auto reorder = [&](auto& nodes, auto& second, auto& offsets) {
        const std::size_t count = nodes.size();
        std::vector<index_t> bands(count);
        for (std::size_t t = 0; t < count; ++t)
            bands[t] = band_of_terms(nodes[t].data(), nodes[t].size());
        offsets.fill(0);
        for (const index_t band : bands)
            ++offsets[band + 1];
        std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
        // Counting sort: order[t] is the term that goes to place t.
        std::vector<std::size_t> order(count);
        {
            // Terms are placed in their original order, which keeps the sort stable, so terms of
            // one band keep their relative order.
            auto fill = offsets;
            for (std::size_t t = 0; t < count; ++t)
                order[fill[bands[t]]++] = t;
        }
        auto sorted_nodes = nodes;
        for (std::size_t t = 0; t < count; ++t)
            sorted_nodes[t] = nodes[order[t]];
        nodes = std::move(sorted_nodes);
        // The second array (weights or matrices) follows the same permutation; mixed_weights_ is
        // empty when elements are unweighted and is left alone.
        if (!second.empty()) {
            auto sorted = second;
            for (std::size_t t = 0; t < count; ++t)
                sorted[t] = second[order[t]];
            second = std::move(sorted);
        }
    };
    reorder(second_nodes_, second_weights_, second_offsets_);
    reorder(mixed_nodes_, mixed_weights_, mixed_offsets_);
    reorder(data_nodes_, data_matrices_, data_offsets_);
}

// apply_band adds to y and never assigns, so y must already hold the ridge product.
void CutCurvatureOperator::apply_band(index_t band, const double* x, double* y) const {
    for (std::size_t row = second_offsets_[band]; row < second_offsets_[band + 1];
         ++row) {
        const auto& n = second_nodes_[row];
        // Adds w g g^T x with g = (1, -2, 1) over the three row nodes.
        const double s = second_weights_[row] * (x[n[0]] - 2 * x[n[1]] + x[n[2]]);
        y[n[0]] += s;
        y[n[1]] -= 2 * s;
        y[n[2]] += s;
    }
    const bool weighted = !mixed_weights_.empty();
    for (std::size_t e = mixed_offsets_[band]; e < mixed_offsets_[band + 1]; ++e) {
        const auto& n = mixed_nodes_[e];
        // Here g = (1, -1, -1, 1) over the element's four corners.
        const double s = (weighted ? mixed_weights_[e] : mixed_weight_) *
                         (x[n[0]] - x[n[1]] - x[n[2]] + x[n[3]]);
        y[n[0]] += s;
        y[n[1]] -= s;
        y[n[2]] -= s;
        y[n[3]] += s;
    }
    for (std::size_t e = data_offsets_[band]; e < data_offsets_[band + 1]; ++e) {
        const auto& n = data_nodes_[e];
        const auto& m = data_matrices_[e];
        const std::array<double, 4> values{x[n[0]], x[n[1]], x[n[2]], x[n[3]]};
        for (index_t q = 0; q < 4; ++q) {
            y[n[q]] += m[q * 4] * values[0] + m[q * 4 + 1] * values[1] +
                       m[q * 4 + 2] * values[2] + m[q * 4 + 3] * values[3];
        }
    }
}

void CutCurvatureOperator::add_second_difference(index_t before, index_t centre,
                                                 index_t after, double weight) {
    // A row with the same centre, start and end adds its weight to the existing row instead of
    // creating a duplicate.
    for (index_t row = second_heads_[centre]; row != NO_ID; row = second_next_[row]) {
        if (second_nodes_[row][0] == before && second_nodes_[row][2] == after) {
            second_weights_[row] += weight;
            return;
        }
    }
    const index_t row = static_cast<index_t>(second_nodes_.size());
    second_nodes_.push_back({before, centre, after});
    second_weights_.push_back(weight);
    second_next_.push_back(second_heads_[centre]);
    second_heads_[centre] = row;
}

// For g = (1, -2, 1), ||g||_1 = 4, so the two ends take 4w each and the centre 8w; for the mixed
// g, every corner takes 4w.
void CutCurvatureOperator::compute_smoother_scaling() {
    // Node by node, the sum over the terms c g g^T through it of
    // c |g_k| ||g||_1, then its inverse.
    NumericVector& sums = smoother_scaling_;
    sums = ridge_;
    for (std::size_t row = 0; row < second_nodes_.size(); ++row) {
        const auto& nodes = second_nodes_[row];
        const double w = second_weights_[row];
        sums[nodes[0]] += 4 * w;
        sums[nodes[1]] += 8 * w;
        sums[nodes[2]] += 4 * w;
    }
    for (std::size_t e = 0; e < mixed_nodes_.size(); ++e) {
        const double w = mixed_weights_.empty() ? mixed_weight_ : mixed_weights_[e];
        for (const index_t node : mixed_nodes_[e])
            sums[node] += 4 * w;
    }
    for (std::size_t e = 0; e < data_nodes_.size(); ++e) {
        for (index_t q = 0; q < 4; ++q) {
            // Absolute values: derivative samples have entries of both signs.
            for (index_t r = 0; r < 4; ++r)
                sums[data_nodes_[e][q]] += std::abs(data_matrices_[e][q * 4 + r]);
        }
    }
    // A node in no term keeps a zero sum and a zero scaling instead of being divided by zero.
    for (double& value : sums) {
        if (value > 0)
            value = 1 / value;
    }
}

void CutCurvatureOperator::apply(const double* x, double* y,
                                 ParallelRunner& runner) const {
    // The two bands write to disjoint nodes, so they run at once; the terms
    // straddling them follow on the calling thread.
    const std::size_t nb_nodes = ridge_.size();
    const std::size_t nb_terms = second_nodes_.size() + mixed_nodes_.size();
    // Below MIN_TERMS_TO_SPLIT the whole product runs on the calling thread, straddling band
    // included.
    if (nb_terms < MIN_TERMS_TO_SPLIT) {
        for (std::size_t k = 0; k < nb_nodes; ++k)
            y[k] = ridge_[k] * x[k];
        for (index_t band = 0; band <= NB_BANDS; ++band)
            apply_band(band, x, y);
        return;
    }
    // The diagonal is set first, in equal ranges of node indices; the band terms must wait for it
    // because they add to y.
    runner.run(
        NB_BANDS,
        [&](index_t begin, index_t end, index_t) {
            for (index_t band = begin; band < end; ++band) {
                const std::size_t first = nb_nodes * band / NB_BANDS;
                const std::size_t last = nb_nodes * (band + 1) / NB_BANDS;
                for (std::size_t k = first; k < last; ++k)
                    y[k] = ridge_[k] * x[k];
            }
        },
        1);
    // Band 0 and band 1 terms touch only nodes of their own rows, so their writes to y do not
    // overlap.
    runner.run(
        NB_BANDS,
        [&](index_t begin, index_t end, index_t) {
            for (index_t band = begin; band < end; ++band)
                apply_band(band, x, y);
        },
        1);
    // Straddling terms write to nodes of both bands, so they run only after both bands finish.
    apply_band(NB_BANDS, x, y);
}

// Visits the matrix one term at a time, so a single (i, j) can be visited many times and the
// caller must sum the values; the entries are the ones apply multiplies by.
void CutCurvatureOperator::for_each_entry(
    const std::function<void(std::size_t, std::size_t, double)>& visit) const {
    for (std::size_t k = 0; k < ridge_.size(); ++k) {
        if (ridge_[k] != 0)
            visit(k, k, ridge_[k]);
    }
    // Each term contributes its outer product g g^T scaled by its weight, matching apply_band.
    constexpr std::array<double, 3> g3{1, -2, 1};
    for (std::size_t row = 0; row < second_nodes_.size(); ++row) {
        const auto& n = second_nodes_[row];
        for (index_t i = 0; i < 3; ++i) {
            for (index_t j = 0; j < 3; ++j)
                visit(n[i], n[j], second_weights_[row] * g3[i] * g3[j]);
        }
    }
    constexpr std::array<double, 4> g4{1, -1, -1, 1};
    for (std::size_t e = 0; e < mixed_nodes_.size(); ++e) {
        const auto& n = mixed_nodes_[e];
        const double w = mixed_weights_.empty() ? mixed_weight_ : mixed_weights_[e];
        for (index_t i = 0; i < 4; ++i) {
            for (index_t j = 0; j < 4; ++j)
                visit(n[i], n[j], w * g4[i] * g4[j]);
        }
    }
    for (std::size_t e = 0; e < data_nodes_.size(); ++e) {
        for (index_t q = 0; q < 4; ++q) {
            for (index_t r = 0; r < 4; ++r) {
                visit(data_nodes_[e][q], data_nodes_[e][r], data_matrices_[e][q * 4 + r]);
            }
        }
    }
}

}  // namespace lithra::detail
