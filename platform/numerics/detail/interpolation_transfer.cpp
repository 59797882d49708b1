/*
 * Holds, for each fine entry, up to four coarse entries and their weights. prolongate_add reads
 * these per fine entry in parallel, skipping entries where the mask is zero. restrict_residual
 * applies the transpose by scattering each fine value into its sources.
 */
#include "platform/numerics/detail/interpolation_transfer.h"

#include <algorithm>

namespace lithra::detail {

InterpolationTransfer::InterpolationTransfer(std::vector<std::array<index_t, 4>> sources,
                                             std::vector<std::array<double, 4>> weights,
                                             std::size_t nb_coarse_entries,
                                             const NumericVector& fine_mask)
    : sources_(std::move(sources)),
      weights_(std::move(weights)),
      nb_coarse_entries_(nb_coarse_entries),
      fine_mask_(fine_mask) {}

void InterpolationTransfer::restrict_residual(const double* fine, double* coarse,
                                              ParallelRunner&) const {
    // Scattered sums, on one thread.
    std::fill(coarse, coarse + nb_coarse_entries_, 0.0);
    // Several fine entries may share a coarse source, so coarse is zeroed first and then
    // accumulated.
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        for (index_t q = 0; q < 4; ++q)
            coarse[sources_[i][q]] += weights_[i][q] * fine[i];
    }
}

void InterpolationTransfer::prolongate_add(const double* coarse, double* fine,
                                           ParallelRunner& runner) const {
    runner.run(
        static_cast<index_t>(sources_.size()),
        [&](index_t begin, index_t end, index_t) {
            for (index_t i = begin; i < end; ++i) {
                // A zero mask marks a non-unknown, which must stay zero.
                if (fine_mask_[i] == 0)
                    continue;
                double sum = 0;
                for (index_t q = 0; q < 4; ++q)
                    sum += weights_[i][q] * coarse[sources_[i][q]];
                fine[i] += sum;
            }
        },
        16384);
}

}  // namespace lithra::detail
