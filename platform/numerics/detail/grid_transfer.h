// grid_transfer.h: multilinear prolongation from a regular grid to the grid
// twice as fine (on the axes that were coarsened), and its transpose.
//
//   GridTransfer<3> transfer(fine_op.layout(), coarse_op.layout(), {{true, true, false}},
//                            fine_op.smoother_scaling());
//   transfer.restrict_residual(fine_r, coarse_r, runner);
//   transfer.prolongate_add(coarse_e, fine_e, runner);
//
// Fine node i of a coarsened axis sits on coarse node i / 2 when i is even and
// halfway between coarse nodes (i - 1) / 2 and (i + 1) / 2 when it is odd; an
// axis that is not coarsened keeps its node indices. The coarse grid may reach
// one fine cell beyond the fine one (odd cell counts): those coarse nodes only
// serve interpolation.
#pragma once

#include "platform/numerics/detail/numeric_vector.h"

#include <array>
#include <vector>

#include "platform/numerics/detail/grid_layout.h"
#include "platform/numerics/detail/multigrid_level.h"

namespace lithra::detail {

// AxisInterpolation lists, for a fine node index along one axis, the coarse
// nodes it interpolates and their weights (the second weight may be 0).
struct AxisInterpolation {
    std::array<std::ptrdiff_t, 2> nodes{};
    std::array<double, 2> weights{};
};
AxisInterpolation interpolate_from_coarse(std::ptrdiff_t fine_node, bool coarsened);

template <index_t D>
class GridTransfer : public LevelTransfer {
public:
    // fine_mask: the fine level's smoother scaling; corrections are only added
    // where it is nonzero. It must outlive the transfer.
    GridTransfer(const GridLayout<D>& fine, const GridLayout<D>& coarse,
                 const std::array<bool, D>& coarsened, const NumericVector& fine_mask);

    void restrict_residual(const double* fine, double* coarse,
                           ParallelRunner& runner) const override;
    void prolongate_add(const double* coarse, double* fine,
                        ParallelRunner& runner) const override;

private:
    GridLayout<D> fine_;
    GridLayout<D> coarse_;
    std::array<bool, D> coarsened_;
    const NumericVector& fine_mask_;
};

}  // namespace lithra::detail
