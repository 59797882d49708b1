// curvature_solver.h: computes the smooth field that fits scattered data on a
// regular grid (2D or 3D, some cells possibly inactive) or on a 2D cut grid,
// by minimising a least-squares misfit plus a curvature energy.
//
//   RegularCurvatureProblem<3> problem = ...;              // curvature_problem.h
//   CurvatureSolution first = solve_regular_curvature_problem(problem);
//   problem.data_points[0].value += 0.5;
//   CurvatureSolution second =
//       solve_regular_curvature_problem(problem, {}, first.values);   // warm start
//
// The field u (one value per grid vertex, or per value node of a cut grid)
// minimises
//   E(u) = sum_i w_i (u(x_i) - v_i)^2 + sum_j o_j |grad u(y_j) - g_j|^2
//          + lambda * R(u) + RIDGE * L^-D * sum_k m_k (u_k - v_mean)^2
// where
// - u(x_i) is the bilinear / trilinear interpolation of u in the cell (or cut
//   element) holding data point i; v_i and w_i are its value and weight.
// - grad u(y_j) is the gradient of that interpolation at gradient point j,
//   g_j the gradient wanted there and o_j its weight (orientation data).
// - R(u) approximates the integral over the active cells of the squared
//   Frobenius norm of the Hessian, sum_a u_aa^2 + 2 sum_{a<b} u_ab^2, cell by
//   cell: per active cell its mixed second differences (in 3D on each of its
//   two faces parallel to each plane, averaged), and per pair of active cells
//   sharing a face across axis a the second differences along a through the
//   2^(D-1) node rows of that face, each term weighted by its share of the
//   cells' volume (exact definition: grid_curvature_operator.h). It is an
//   integral in physical units, so refining the grid changes it only by the
//   discretisation error. With the layering (below), each entry u_ab^2 of
//   that norm weighs 1 + gamma (d_a^2 + d_b^2) / 2 instead of 1.
// - lambda = smoothing * L^(4-D), with L = (V / W)^(1/D) the data spacing: V
//   the volume (area) of the active cells, W the sum of the weights of the
//   data points used. Neither depends on the cells, so the same data give the
//   same field on grids 2x or 4x finer (to the discretisation error), and
//   scaling the box and the points together leaves the field unchanged. With
//   one data point of weight 1 per cell, L is the cell size.
// - The last term, with RIDGE = 1e-10 and m_k the volume of the active cells
//   around node k (V / 2^D from each), pulls u very weakly towards v_mean, the
//   weighted mean of the data values: it only decides the field where no data
//   point constrains it (a part of the domain without data, data all on one
//   plane), and shifts it elsewhere by about 1e-10 of the data's spread.
//
// Layering. Layers are stacked: their shape changes slowly from one layer to
// the next, so the gradient should change much less across the layers than
// along them. The energy then adds gamma times the curvature across the
// layers: R(u) = int |H|^2 + gamma sum_a,b d_b^2 u_ab^2, where d is the
// stacking direction of the data, the direction of the gradient of the
// weighted least-squares plane (line) through the ranks of the data values
// among their distinct values (the order of the horizons, so a change of a
// unit's thickness keeps it). When d is along an axis, as for layers over a
// grid whose last axis is the vertical, the term is gamma |H d|^2: the change
// of the gradient along d, which vanishes for layers that keep their shape
// and thickness along d (similar folds, planes); away from the data such a
// field carries the folds on, where the isotropic energy damps them by a
// factor e over about a sixth of their wavelength. When d is oblique the term keeps the
// entries of H d without their cross products, and tends to gamma / 2 |H|^2
// (isotropic) along a diagonal. The weights of the entries stay constant, so
// the system stays linear and the multigrid unchanged. Layers whose
// thickness varies laterally pay for it: the layering weight gamma is chosen
// from the data between 0 (isotropic) and 30 (see below), unless the options
// give it; no stacking direction (values all equal, points on one plane)
// means gamma = 0.
//
// Choice of the smoothing. Unless the options give one, the smoothing is the
// one that best predicts data the fit did not see, by generalised
// cross-validation: it minimises
//   GCV(smoothing) = (sum_i w_i r_i^2 / N) / (1 - tr(S) / N)^2
// over the N data points of positive weight, with r_i the misfit of point i
// as a distance: the length of the walk from x_i to the iso-surface
// u = v_i by a few Newton steps along the gradient (a pick errs in position,
// not in value: measured in values, or divided by the slope at the pick, a
// field that flattens around each horizon to absorb the scatter of its picks
// would look best; on a cut grid the walk stays in the point's element), and
// S the influence matrix W^1/2 B A^-1 B^T W^1/2 (B the interpolation at the
// data points, A the matrix of E): tr(S) counts the degrees of freedom the
// fit spends, so a field that bends to follow the noise pays for it. tr(S)
// is estimated from random +-1 probe vectors z (two; one above 10,000
// points, where the estimate's relative error is small), as the mean of
// z^T W^1/2 B A^-1 B^T W^1/2 z (each a solve), exactly from N unit vectors
// when N <= 16; the probes are drawn with a fixed seed, so solves are
// reproducible. Data all of one value (or a score at round-off level at the
// first two trials: data fitted exactly) keep the smoothing 1. The search
// tries log10(smoothing) = 0 and -1, walks by decades downhill within [-6, 4]
// until the score rises past the best, and upwards from the best as long as
// the scores stay within 5% of it, then tries half a decade above the largest
// smoothing within 5%. The smoothing chosen is the largest of those tried
// whose score is within 5% of the best: fields whose scores differ by less
// are not told apart by the data, and the stiffest of them keeps the
// gradient steadiest across the layers (with dense noisy picks, the best
// score alone still lets the field flatten around the horizons). Each
// trial starts its solves from those of the previous trial. It runs on
// a grid coarser than the solve's by powers of 2, as long as its cells stay
// no longer than L (the weight is in physical units, so the coarse grid's
// best weight is the fine grid's), and at least once for grids of more than
// 2^17 nodes, to a relative tolerance of 1e-4: with the automatic choice a
// solve costs about 1.3 to 3.6 times a solve at a given smoothing and
// layering (the most with many picks per cell in 2D, where the search grid
// is the solve's).
// Gradient points take part in every trial's fit but are not cross-validated.
// Unless the options give the layering weight, the search runs for gamma = 0
// and gamma = 30 (the same search grid and probes; the second walk starts
// from the first's choice and a decade below), and the weight whose best
// score is lower wins, with its smoothing chosen as above (a smoothing given
// without a layering weight keeps the isotropic energy); on folds of a constant
// thickness the layered energy scores lower; on real picks whose units thin
// and thicken the isotropic one can.
//
// Unknowns are the corners of active cells (value nodes of elements). Data
// points outside every active cell (element NO_ID on a cut grid) are ignored
// and counted. Vertices of no active cell, and value nodes of no element, are
// not unknowns and get NaN.
//
// Method: conjugate gradients preconditioned by one multigrid V-cycle per
// iteration, on a hierarchy of grids twice as coarse each time, down to
// coarsest_nb_nodes nodes solved by a sparse factorisation. Each coarse level
// discretises the same energy on its own grid (the same data points, with
// half the weight per level for the isotropic energy in 3D, the full weight
// otherwise) rather than P^T A P, so that every level keeps the cheap
// operator of the finest. A level halves only the axes whose second differences
// weigh at least a quarter of the strongest axis's (weight over h^4): with
// the layering, the axis across the layers alone first, until the coupling
// is even again. A regular grid's coarse cells weigh the
// active fraction of the fine cells they cover; a cut grid's coarse levels
// are cut grids whose elements group the coupled fine elements of each coarse
// cell (cut_coarsening.h), so they keep the cuts. Operators are applied
// without assembly; a regular solve holds about 130 bytes per node at its
// peak (1.3 GiB for 10^7 nodes in 3D), a cut solve about twice as much; a
// first coarse level that halves one axis only adds about a third. A
// cycle costs about 2 * smoothing_degree + 2 applications of the finest
// operator, so the work per iteration grows linearly with the node count;
// the number of iterations grows slowly with the grid (isotropic energy:
// about 18 at 64^3, 29 at 215^3 on folded layers; about 21 at 1000^2 with 4
// points per cell along the horizons, which make coarse grids less faithful;
// layered energy: 17 at 400^2, 25 to 28 at 64^3, 31 to 38 at 100^3). A wall of inactive
// cells between two active parts of a regular grid is bridged by the coarse
// cells and costs several times more iterations (72 instead of 19 at 64^3);
// modelling such walls as cuts avoids that. A cut grid whose domain is
// bounded by a slanted cut, with a fault ending inside and data on four
// horizons, takes about 25 (580,000 cells). Iterations stop when
// ||b - A u|| <= relative_tolerance ||b||, so a warm start from a field that
// already fits stops at once and costs the set-up only.
//
// Throws QuarzelException on invalid input: a grid with no cell on an axis, a
// cell length that is not positive and finite, a mask or initial guess of the
// wrong size, a non-finite coordinate, value, gradient or weight, a negative
// weight, a smoothing given that is not positive and finite, a layering
// weight given that is negative or not finite, a
// cut element whose value nodes do not sit at its cell's corners, a data point
// outside its element's cell, or no data point of positive weight in an
// active cell. Iterations that do not reach the tolerance are not an error:
// the report says so (the callers in platform/numerics log a warning).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <absl/types/span.h>

#include "platform/numerics/detail/curvature_problem.h"
#include "platform/numerics/detail/multigrid_preconditioner.h"

namespace lithra::detail {

struct CurvatureSolverOptions {
    // smoothing: weight of the curvature against the data, dimensionless (see
    // the banner); larger gives a stiffer field and a larger misfit. Empty:
    // chosen from the data by generalised cross-validation.
    std::optional<double> smoothing;
    // layering: weight of the curvature across the layers against the
    // curvature along them (gamma in the banner), non-negative; 0: the
    // isotropic energy. Empty: 0 or 30 chosen from the data with the
    // smoothing, or 0 when the smoothing is given.
    std::optional<double> layering;
    double relative_tolerance = 1e-8;
    index_t max_iterations = 500;
    // Threads used by the kernels, the caller's included; 0: one per core.
    index_t nb_threads = 0;
    // Grids are halved down to at most this many nodes, then solved by a
    // sparse factorisation; 0: 20000 in 2D, 1000 in 3D (the factorisation of
    // a 3D grid fills in much faster).
    std::size_t coarsest_nb_nodes = 0;
    MultigridSettings multigrid;
};

struct CurvatureSolveReport {
    // Conjugate-gradient iterations, one V-cycle each.
    index_t nb_iterations = 0;
    // Levels built: 1 when the starting field already met the tolerance (the
    // coarse levels are then not built at all).
    index_t nb_levels = 0;
    index_t nb_unknowns = 0;
    // ||b - A u|| / ||b|| at the returned field.
    double relative_residual = 0;
    bool converged = false;
    // Root mean square of u(x_i) - v_i over the data points used.
    double data_misfit_rms = 0;
    // Data and gradient points outside every active cell.
    index_t nb_ignored_data_points = 0;
    // The smoothing used and the curvature weight lambda it gives (see the
    // banner); the generalised cross-validation score of that smoothing and
    // the number of smoothings tried when it was chosen from the data (score
    // NaN and no trial when the options gave it), and the seconds the choice
    // took (included in setup_seconds).
    double smoothing = 0;
    double curvature_weight = 0;
    double smoothing_score = 0;
    index_t nb_smoothing_trials = 0;
    double smoothing_search_seconds = 0;
    // The layering weight used (0: isotropic) and the stacking direction of
    // the layers (unit, the first D components; zero when the data give none);
    // when the weight was chosen, each weight tried with its best score.
    double layering = 0;
    std::array<double, 3> layering_direction{};
    std::vector<std::pair<double, double>> layering_trials;
    // The smoothings tried and their scores, in the order tried.
    std::vector<std::pair<double, double>> smoothing_trials;
    // Wall-clock seconds spent building the levels, then iterating.
    double setup_seconds = 0;
    double iteration_seconds = 0;
};

struct CurvatureSolution {
    // One value per grid vertex (regular) or value node (cut); NaN where the
    // field has no unknown.
    std::vector<double> values;
    CurvatureSolveReport report;
};

// initial_values: a field to start from (same size as the result), or empty to
// start from the mean of the data; non-finite entries count as that mean.
template <index_t D>
CurvatureSolution solve_regular_curvature_problem(
    const RegularCurvatureProblem<D>& problem, const CurvatureSolverOptions& options = {},
    absl::Span<const double> initial_values = {});

class CutSolveCache;

// warn_if_unconverged logs one warning, naming `solver`, with the iterations
// and the residual reached, when the report's solve did not converge (the
// iteration cap, or a breakdown of the iterations).
void warn_if_unconverged(const CurvatureSolveReport& report, const char* solver);

// cache: null, or a cache reused when it holds the hierarchy of this system
// and refilled otherwise (see CutSolveCache).
CurvatureSolution solve_cut_curvature_problem(
    const CutCurvatureProblem& problem, const CurvatureSolverOptions& options = {},
    absl::Span<const double> initial_values = {}, CutSolveCache* cache = nullptr);

// CutSolveCache: what a cut solve keeps for the next solve of the same
// system. The matrix depends on the elements, the data positions and weights
// and the options, not on the data values, so a later solve whose problem
// differs only in its values (a horizon moved to another iso-value) reuses the
// multigrid hierarchy instead of building it again. That solve also improves
// its starting field: when every earlier data value maps to one new value and
// the map keeps their order, the starting field is passed through the
// piecewise-linear map joining those pairs, which is exact where the map is
// affine (the field is linear in the values and constants and linear fields
// cost no curvature). Such a solve also keeps the smoothing chosen by the
// first one instead of choosing again (the score of a map of the values
// barely moves; a solve at twice the cost would undo the cache's point). A
// cache holds the hierarchy (about 260 bytes per value node) until it is cleared, destroyed or filled by a solve of another system.
class CutSolveCache {
public:
    CutSolveCache();
    ~CutSolveCache();
    CutSolveCache(CutSolveCache&&) noexcept;
    CutSolveCache& operator=(CutSolveCache&&) noexcept;
    // Forbids copies of the hierarchy, which owns its work vectors.
    CutSolveCache(const CutSolveCache&) = delete;
    CutSolveCache& operator=(const CutSolveCache&) = delete;

    bool empty() const;
    void clear();

    struct State;

private:
    friend CurvatureSolution solve_cut_curvature_problem(const CutCurvatureProblem&,
                                                         const CurvatureSolverOptions&,
                                                         absl::Span<const double>,
                                                         CutSolveCache*);
    std::unique_ptr<State> state_;
};

}  // namespace lithra::detail
