// curvature_problem.h: the inputs of the curvature-minimisation solver: a
// regular grid with optional inactive cells and scattered data points
// (RegularCurvatureProblem<D>, D = 2 or 3), or a 2D cut grid whose unknowns
// are value nodes shared by cell duplicates (CutCurvatureProblem).
//
//   RegularCurvatureProblem<2> problem;
//   problem.origin = Point<2>{{0, 0}};
//   problem.nb_cells = {{100, 50}};
//   problem.cell_lengths = {{10.0, 10.0}};
//   problem.data_points.push_back({Point<2>{{12.5, 40.0}}, 3.0, 1.0});
//   auto solution = solve_regular_curvature_problem(problem);   // curvature_solver.h
//
// Index conventions: cells and grid vertices are numbered axis 0 fastest; the
// grid has nb_cells[a] + 1 vertices along axis a. Corner q of a cell (i, j)
// is the vertex (i + (q & 1), j + (q >> 1)): (i, j), (i + 1, j), (i, j + 1),
// (i + 1, j + 1).
#pragma once

#include <array>
#include <vector>

#include "platform/basic/common.h"
#include "platform/geometry/point.h"

namespace lithra::detail {

// CurvatureDataPoint<D>: where the field should take `value`, with a weight
// (>= 0, dimensionless) in the least-squares misfit.
template <index_t D>
struct CurvatureDataPoint {
    Point<D> position;
    double value = 0;
    double weight = 1;
};

// CurvatureGradientPoint<D>: where the field's gradient should be `gradient`
// (value units per length unit), with a weight (>= 0) in the least-squares
// misfit of its components; an orientation of the layers.
template <index_t D>
struct CurvatureGradientPoint {
    Point<D> position;
    std::array<double, D> gradient{};
    double weight = 1;
};

template <index_t D>
struct RegularCurvatureProblem {
    Point<D> origin;
    std::array<index_t, D> nb_cells{};
    // Cell length along each axis, in the unit of the positions.
    std::array<double, D> cell_lengths{};
    // One flag per cell, or empty when every cell is active.
    std::vector<bool> active_cells;
    // Points outside every active cell are ignored (and counted).
    std::vector<CurvatureDataPoint<D>> data_points;
    // Gradient points: located as the data points, ignored (and counted) the same way.
    std::vector<CurvatureGradientPoint<D>> gradient_points;
};

// CutElement: an active cell duplicate: its cell and the value node at each of
// its four corners, in corner order.
struct CutElement {
    std::array<index_t, 2> cell{};
    std::array<index_t, 4> value_nodes{};
};

// CutDataPoint: a data point with the element it lies in (NO_ID: ignored and
// counted). Its position must lie in the element's cell.
struct CutDataPoint {
    Point<2> position;
    double value = 0;
    double weight = 1;
    index_t element = NO_ID;
};

// CutGradientPoint: a gradient point with the element it lies in (NO_ID:
// ignored and counted).
struct CutGradientPoint {
    Point<2> position;
    std::array<double, 2> gradient{};
    double weight = 1;
    index_t element = NO_ID;
};

// CutCurvatureProblem: the unknowns are value nodes, each sitting at a grid
// vertex; several value nodes may sit at one vertex (one per side of a cut).
// Two elements of face-neighbouring cells are coupled across their common side
// only when they share both value nodes of that side, so the field is
// continuous where value nodes are shared and free to jump elsewhere. With one
// element per active cell and one value node per vertex, the problem is the
// regular one.
struct CutCurvatureProblem {
    Point<2> origin;
    std::array<index_t, 2> nb_cells{};
    std::array<double, 2> cell_lengths{};
    // value_node_vertices[n]: linear index of the grid vertex of value node n.
    std::vector<index_t> value_node_vertices;
    std::vector<CutElement> elements;
    std::vector<CutDataPoint> data_points;
    std::vector<CutGradientPoint> gradient_points;
};

}  // namespace lithra::detail
