/*
 * Checks the grid curvature operator, in 2D and 3D, against an energy written out term by term,
 * and checks the cut operator against it. The Fixture builds a small grid with uneven cell
 * lengths, random cell weights and data samples. Its energy method evaluates x^T A x directly from
 * ridge, mixed second difference, axis second difference and sample terms. The first test compares
 * apply and for_each_entry with that energy through the polarization identity. The second test
 * checks which entries are unknowns and bounds the spectrum of S A by power iteration. The last
 * two tests compare the cut operator with the grid operator when nothing is cut, and count its
 * second differences across shared or split sides.
 */
#include "platform/numerics/detail/grid_curvature_operator.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "platform/numerics/detail/cut_curvature_operator.h"

namespace lithra::detail {
namespace {

// Fixture: a small grid with uneven cell lengths, zero and unit (and, when
// fractional, intermediate) cell weights and a few data samples, so that every
// kind of term is present, in both storages of the operator.
template <index_t D>
struct Fixture {
    GridShape<D> shape;
    std::vector<double> weights;
    std::vector<CellSample<D>> samples;
    CurvatureFactors factors{0.7, 0.01};

    explicit Fixture(bool fractional = true) {
        // The fixed seed makes the grid, weights and samples the same on every run, so a failure
        // reproduces.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::size_t nb_cells = 1;
        for (index_t a = 0; a < D; ++a) {
            // Axis a gets 4 + a cells of length 1 + 0.5 a, so in 3D the grid is 4×5×6 cells of
            // lengths 1, 1.5 and 2. Swapping two axes would change the result.
            shape.nb_cells[a] = 4 + a;
            shape.cell_lengths[a] = 1.0 + 0.5 * a;
            nb_cells *= shape.nb_cells[a];
        }
        weights.resize(nb_cells);
        // Each weight is 0 with probability 0.2, and otherwise 1 or 0.25 with equal odds. The
        // second draw is taken only when the first does not give 0.
        for (double& w : weights)
            w = unit(random) < 0.2 ? 0.0 : (unit(random) < 0.5 ? 1.0 : 0.25);
        // Twelve positions are drawn. Samples that land in a cell of zero weight are dropped, so
        // every kept sample lies in an active cell whose corners are unknowns.
        for (index_t s = 0; s < 12; ++s) {
            CellSample<D> sample;
            for (index_t a = 0; a < D; ++a) {
                sample.cell[a] = static_cast<index_t>(unit(random) * shape.nb_cells[a]);
                sample.local[a] = unit(random);
            }
            sample.weight = 0.5 + unit(random);
            if (weights[cell_index(sample.cell)] > 0)
                samples.push_back(sample);
        }
    }

    // Linear cell index with axis 0 fastest, the order in which weights is stored and walked. In
    // 2D with 4 cells on axis 0, cell (1, 2) has index 1 + 4·2 = 9.
    std::size_t cell_index(const std::array<index_t, D>& cell) const {
        std::size_t index = 0, stride = 1;
        for (index_t a = 0; a < D; ++a) {
            index += stride * cell[a];
            stride *= shape.nb_cells[a];
        }
        return index;
    }

    // energy evaluates x^T A x from the definition, term by term.
    double energy(const GridLayout<D>& layout, const std::vector<double>& x) const {
        // Values are read through layout.entry, so the energy sees x in the operator's own layout.
        const auto value = [&](std::array<index_t, D> node) {
            return x[layout.entry(node)];
        };
        double volume = 1;
        for (const double h : shape.cell_lengths)
            volume *= h;
        double total = 0;
        std::array<index_t, D> cell{};
        for (std::size_t c = 0; c < weights.size(); ++c) {
            const double w = weights[c];
            if (w > 0) {
                // Ridge term: each of the 2^D corners takes an equal share volume / 2^D of the
                // cell. Bit a of q selects offset 0 or 1 on axis a, so in 2D q = 3 is corner (i+1,
                // j+1).
                for (index_t q = 0; q < (1u << D); ++q) {
                    auto node = cell;
                    for (index_t a = 0; a < D; ++a)
                        node[a] += (q >> a) & 1u;
                    total += factors.ridge * w * volume / (1u << D) * value(node) *
                             value(node);
                }
                for (index_t a = 0; a < D; ++a) {
                    for (index_t b = a + 1; b < D; ++b) {
                        // Faces parallel to (a, b): one in 2D (the cell), two in 3D.
                        const index_t nb_faces = D == 2 ? 1 : 2;
                        // Since 0 + 1 + 2 = 3, this gives the remaining axis in 3D: the pair (0,
                        // 2) gives 1. In 2D the value is computed but never read.
                        const index_t third = 3 - a - b;
                        for (index_t f = 0; f < nb_faces; ++f) {
                            auto base = cell;
                            if (D == 3)
                                base[third] += f;
                            auto na = base, nb = base, nab = base;
                            ++na[a];
                            ++nb[b];
                            ++nab[a];
                            ++nab[b];
                            // Mixed difference over the four corners of the face, divided by h_a
                            // h_b.
                            const double d =
                                (value(base) - value(na) - value(nb) + value(nab)) /
                                (shape.cell_lengths[a] * shape.cell_lengths[b]);
                            total +=
                                factors.smoothing * w * (2.0 / nb_faces) * volume * d * d;
                        }
                    }
                }
                // Axis second difference across the face between this cell and the next one along
                // a. It is counted only when both cells have positive weight, and skipped for the
                // last cell along a.
                for (index_t a = 0; a < D; ++a) {
                    if (cell[a] + 1 >= shape.nb_cells[a])
                        continue;
                    auto next = cell;
                    ++next[a];
                    const double w_next = weights[cell_index(next)];
                    if (w_next <= 0)
                        continue;
                    // Only q with bit a clear is used, which gives the 2^(D-1) nodes of the shared
                    // face. The stencil before, centre, after straddles both cells. In 2D, cell
                    // (1, 0) with a = 0 and q = 0 gives nodes (1, 0), (2, 0) and (3, 0).
                    for (index_t q = 0; q < (1u << D); ++q) {
                        if ((q >> a) & 1u)
                            continue;
                        auto centre = next;
                        for (index_t b = 0; b < D; ++b)
                            centre[b] += (q >> b) & 1u;
                        auto before = centre, after = centre;
                        --before[a];
                        ++after[a];
                        const double d =
                            (value(before) - 2 * value(centre) + value(after)) /
                            (shape.cell_lengths[a] * shape.cell_lengths[a]);
                        // The term is weighted by the mean of the two cell weights and by volume /
                        // 2^(D-1) for each face node.
                        total += factors.smoothing * 0.5 * (w + w_next) * volume /
                                 (1u << (D - 1)) * d * d;
                    }
                }
            }
            // Advances the cell multi-index like an odometer, axis 0 fastest, in step with c.
            for (index_t a = 0; a < D; ++a) {
                if (++cell[a] < shape.nb_cells[a])
                    break;
                cell[a] = 0;
            }
        }
        for (const auto& sample : samples) {
            // u is the multilinear interpolation of x at the sample's local position, with corner
            // weights indexed by q like the corners above.
            const auto phi = corner_weights<D>(sample.local);
            double u = 0;
            for (index_t q = 0; q < (1u << D); ++q) {
                auto node = sample.cell;
                for (index_t a = 0; a < D; ++a)
                    node[a] += (q >> a) & 1u;
                u += phi[q] * value(node);
            }
            total += sample.weight * u * u;
        }
        return total;
    }
};

// random_field fills the grid nodes (not the ghosts) with random values.
template <index_t D>
std::vector<double> random_field(const GridLayout<D>& layout, unsigned seed) {
    // Only grid nodes receive values in [-1, 1); ghosts stay 0, as every level vector requires.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> x(layout.nb_entries, 0.0);
    for (std::size_t n = 0; n < layout.nb_grid_nodes; ++n)
        x[layout.grid_node_entry(n)] = unit(random);
    return x;
}

template <typename T>
class GridCurvatureOperatorTest : public ::testing::Test {};
using Dimensions = ::testing::Types<std::integral_constant<index_t, 2>,
                                    std::integral_constant<index_t, 3>>;
// Each typed test runs once with D = 2 and once with D = 3.
TYPED_TEST_SUITE(GridCurvatureOperatorTest, Dimensions);

// The bilinear form of apply and for_each_entry both match the energy written
// term by term: x^T A y = (E(x + y) - E(x - y)) / 4.
TYPED_TEST(GridCurvatureOperatorTest, MatchesTheEnergyDefinition) {
    constexpr index_t D = TypeParam::value;
    for (const bool fractional : {true, false}) {
        const Fixture<D> fixture(fractional);
        const GridCurvatureOperator<D> op(fixture.shape, fixture.weights, fixture.samples,
                                          fixture.factors);
        const GridLayout<D>& layout = op.layout();
        ParallelRunner runner(2);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            const auto x = random_field<D>(layout, seed);
            const auto y = random_field<D>(layout, seed + 10);
            std::vector<double> ay(layout.nb_entries, 0.0);
            op.apply(y.data(), ay.data(), runner);
            std::vector<double> assembled(layout.nb_entries, 0.0);
            // A position may be visited several times, so the values are accumulated to form A y.
            op.for_each_entry([&](std::size_t row, std::size_t column, double value) {
                assembled[row] += value * y[column];
            });
            // For the symmetric A of a quadratic energy, E(x + y) − E(x − y) = 4 x^T A y.
            std::vector<double> sum(x), difference(x);
            for (std::size_t k = 0; k < x.size(); ++k) {
                sum[k] += y[k];
                difference[k] -= y[k];
            }
            const double expected =
                (fixture.energy(layout, sum) - fixture.energy(layout, difference)) / 4;
            double applied = 0, from_entries = 0;
            for (std::size_t k = 0; k < x.size(); ++k) {
                applied += x[k] * ay[k];
                from_entries += x[k] * assembled[k];
            }
            // The tolerance is relative, plus a small absolute floor for when the expected value
            // is near zero.
            EXPECT_NEAR(applied, expected, 1e-10 * std::abs(expected) + 1e-12);
            EXPECT_NEAR(from_entries, expected, 1e-10 * std::abs(expected) + 1e-12);
        }
    }
}

// Unknowns are exactly the corners of cells of positive weight, and the
// smoother scaling keeps the spectrum of S A within (0, 1].
TYPED_TEST(GridCurvatureOperatorTest, ScalingBoundsTheSpectrum) {
    constexpr index_t D = TypeParam::value;
    const Fixture<D> fixture;
    const GridCurvatureOperator<D> op(fixture.shape, fixture.weights, fixture.samples,
                                      fixture.factors);
    const GridLayout<D>& layout = op.layout();
    const auto& scaling = op.smoother_scaling();
    // Marks every corner of each cell of positive weight; these are the expected unknowns.
    std::vector<char> corner(layout.nb_entries, 0);
    std::array<index_t, D> cell{};
    for (std::size_t c = 0; c < fixture.weights.size(); ++c) {
        if (fixture.weights[c] > 0) {
            for (index_t q = 0; q < (1u << D); ++q) {
                auto node = cell;
                for (index_t a = 0; a < D; ++a)
                    node[a] += (q >> a) & 1u;
                corner[layout.entry(node)] = 1;
            }
        }
        for (index_t a = 0; a < D; ++a) {
            if (++cell[a] < fixture.shape.nb_cells[a])
                break;
            cell[a] = 0;
        }
    }
    for (std::size_t k = 0; k < layout.nb_entries; ++k) {
        // Scaling must be nonzero exactly at those corners, and zero at ghosts and at nodes
        // touching only inactive cells.
        EXPECT_EQ(scaling[k] != 0, corner[k] != 0) << "entry " << k;
    }
    // Power iteration on S A.
    ParallelRunner runner(1);
    auto x = random_field<D>(layout, 3);
    std::vector<double> y(layout.nb_entries);
    double eigenvalue = 0;
    // Each step computes y = S A x and estimates the eigenvalue as ||y|| / ||x||. x is not
    // normalised, which does not affect the ratio.
    for (index_t iteration = 0; iteration < 200; ++iteration) {
        op.apply(x.data(), y.data(), runner);
        double norm = 0;
        for (std::size_t k = 0; k < y.size(); ++k) {
            y[k] *= scaling[k];
            norm += y[k] * y[k];
        }
        double x_norm = 0;
        for (const double v : x)
            x_norm += v * v;
        eigenvalue = std::sqrt(norm / x_norm);
        for (std::size_t k = 0; k < y.size(); ++k)
            x[k] = y[k];
    }
    // The lower bound rejects a scaling that is too small; the upper bound is the one the scaling
    // must guarantee.
    EXPECT_GT(eigenvalue, 0.2);
    EXPECT_LE(eigenvalue, 1.0 + 1e-9);
}

// With one element per cell and one value node per vertex, the cut operator is
// the grid operator.
TEST(CutCurvatureOperator, WithoutCutEqualsGridOperator) {
    // 5×4 cells of lengths 2 and 3.
    const GridShape<2> shape{{{5, 4}}, {{2.0, 3.0}}};
    CutCurvatureProblem problem;
    problem.nb_cells = shape.nb_cells;
    problem.cell_lengths = shape.cell_lengths;
    // Each row holds 6 vertices, and vertex i + row·j is value node i + row·j. This matches the
    // grid-node order used by grid_node_entry.
    const index_t row = shape.nb_cells[0] + 1;
    for (index_t v = 0; v < row * (shape.nb_cells[1] + 1); ++v)
        problem.value_node_vertices.push_back(v);
    std::vector<double> weights;
    std::vector<CellSample<2>> cell_samples;
    std::vector<ElementSample> element_samples;
    for (index_t j = 0; j < shape.nb_cells[1]; ++j) {
        for (index_t i = 0; i < shape.nb_cells[0]; ++i) {
            // Deactivates the cells with i + 2j equal to 3 or 10: here (3, 0), (1, 1) and (4, 3).
            const bool active = (i + 2 * j) % 7 != 3;
            weights.push_back(active ? 1.0 : 0.0);
            if (!active)
                continue;
            const index_t v = i + row * j;
            // Corner order v, v+1, v+row, v+row+1 follows bit 0 for axis 0 and bit 1 for axis 1,
            // the same order as q in the grid operator.
            problem.elements.push_back({{{i, j}}, {{v, v + 1, v + row, v + row + 1}}});
            // The same sample goes to both operators, referring to the element just added.
            if ((i + j) % 3 == 0) {
                cell_samples.push_back({{{i, j}}, {{0.3, 0.8}}, 1.5});
                element_samples.push_back(
                    {static_cast<index_t>(problem.elements.size() - 1),
                     {{0.3, 0.8}},
                     1.5});
            }
        }
    }
    const CurvatureFactors factors{0.3, 0.02};
    const GridCurvatureOperator<2> grid(shape, weights, cell_samples, factors);
    const CutCurvatureOperator cut(problem, element_samples, factors);
    ParallelRunner runner(1);
    const auto x = random_field<2>(grid.layout(), 5);
    std::vector<double> grid_y(grid.nb_entries());
    grid.apply(x.data(), grid_y.data(), runner);
    std::vector<double> cut_x(cut.nb_entries()), cut_y(cut.nb_entries());
    // Value node n sits on vertex n, so it takes the value of grid node n.
    for (std::size_t n = 0; n < cut_x.size(); ++n)
        cut_x[n] = x[grid.layout().grid_node_entry(n)];
    cut.apply(cut_x.data(), cut_y.data(), runner);
    for (std::size_t n = 0; n < cut_x.size(); ++n) {
        const std::ptrdiff_t k = grid.layout().grid_node_entry(n);
        EXPECT_NEAR(cut_y[n], grid_y[k], 1e-12 * (1 + std::abs(grid_y[k])))
            << "node " << n;
        // The smoother scaling must agree as well, entry by entry.
        EXPECT_NEAR(cut.smoother_scaling()[n], grid.smoother_scaling()[k],
                    1e-12 * grid.smoother_scaling()[k]);
    }
}

// Across a cut (value nodes not shared), elements are coupled by no second
// difference; sharing one side node but not the other does not couple either.
TEST(CutCurvatureOperator, CouplesOnlyElementsSharingTheirSide) {
    // Two cells side by side along axis 0; vertices 0..5, row of 3.
    CutCurvatureProblem problem;
    // 2×1 cells with vertices 0..5 in rows of 3. Value nodes 0..5 sit on their own vertices, while
    // nodes 6 and 7 duplicate vertices 1 and 4.
    problem.nb_cells = {{2, 1}};
    problem.cell_lengths = {{1.0, 1.0}};
    problem.value_node_vertices = {0, 1, 2, 3, 4, 5, 1, 4};
    const CutElement left{{{0, 0}}, {{0, 1, 3, 4}}};
    const struct {
        std::array<index_t, 4> right_nodes;
        std::size_t nb_rows;
    } cases[] = {{{{1, 2, 4, 5}}, 2}, {{{6, 2, 7, 5}}, 0}, {{{1, 2, 7, 5}}, 0}};
    for (const auto& c : cases) {
        problem.elements = {left, {{{1, 0}}, c.right_nodes}};
        const CutCurvatureOperator op(problem, {}, {1.0, 0.0});
        EXPECT_EQ(op.nb_second_differences(), c.nb_rows);
    }
}

}  // namespace
}  // namespace lithra::detail
