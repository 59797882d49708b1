// interpolation_transfer.h: prolongation given node by node, each fine entry
// interpolating up to four coarse entries, and its transpose.
//
//   InterpolationTransfer transfer(std::move(sources), std::move(weights),
//                                  coarse_op.nb_entries(), fine_op.smoother_scaling());
//   transfer.prolongate_add(coarse_e, fine_e, runner);
//
// The cut levels use it: their value nodes have no layout to derive the
// interpolation from.
#pragma once

#include <array>
#include <vector>

#include "platform/numerics/detail/multigrid_level.h"
#include "platform/numerics/detail/numeric_vector.h"

namespace lithra::detail {

class InterpolationTransfer : public LevelTransfer {
public:
    // sources[i], weights[i]: the coarse entries fine entry i interpolates, and
    // their weights (unused slots: weight 0, any valid entry). fine_mask: the
    // fine level's smoother scaling (must outlive the transfer); corrections
    // are only added where it is nonzero.
    InterpolationTransfer(std::vector<std::array<index_t, 4>> sources,
                          std::vector<std::array<double, 4>> weights,
                          std::size_t nb_coarse_entries, const NumericVector& fine_mask);

    void restrict_residual(const double* fine, double* coarse,
                           ParallelRunner& runner) const override;
    void prolongate_add(const double* coarse, double* fine,
                        ParallelRunner& runner) const override;

private:
    std::vector<std::array<index_t, 4>> sources_;
    std::vector<std::array<double, 4>> weights_;
    std::size_t nb_coarse_entries_ = 0;
    const NumericVector& fine_mask_;
};

}  // namespace lithra::detail
