// candidate_search.h: finds, on a second thread, the tetrahedra each
// triangle of a surface may meet, ahead of the cuts (private to the kernel).
//
//   TetrahedronGrid grid;
//   grid.build(rounded_points, tetrahedra);
//   CandidateSearch search(grid, tetrahedra, dead, rounded_points, approx_points,
//                          triangles);
//   for (index_t c : search.candidates(t)) { ... }
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <absl/types/span.h>

#include "platform/background/detail/exact_kernel_types.h"
#include "platform/basic/huge_page_allocator.h"
#include "platform/geometry/point.h"

namespace lithra {
namespace detail {

// TetrahedronGrid: uniform buckets of tetrahedron indices by bounding box,
// a filter before the exact intersection tests. Dead tetrahedra stay in the
// buckets until the next renumbering and are skipped by the caller.
class TetrahedronGrid {
public:
    void build(absl::Span<const Point<3>> points,
               absl::Span<const std::array<index_t, 4>> tets) {
        nb_built_ = tets.size();
        stale_ = false;
        buckets_.clear();
        if (points.empty())
            return;
        for (local_index_t axis = 0; axis < 3; ++axis) {
            min_[axis] = max_[axis] = points[0].value(axis);
        }
        for (const auto& point : points) {
            for (local_index_t axis = 0; axis < 3; ++axis) {
                min_[axis] = std::min(min_[axis], point.value(axis));
                max_[axis] = std::max(max_[axis], point.value(axis));
            }
        }
        const double nb_target =
            std::max<double>(1.0, static_cast<double>(tets.size()) / 4.0);
        double volume = 1.0;
        std::array<double, 3> extent;
        for (local_index_t axis = 0; axis < 3; ++axis) {
            extent[axis] = std::max(max_[axis] - min_[axis], 1e-300);
            volume *= extent[axis];
        }
        const double cell = std::cbrt(volume / nb_target);
        for (local_index_t axis = 0; axis < 3; ++axis) {
            nb_[axis] = static_cast<int>(std::clamp(extent[axis] / cell, 1.0, 256.0));
            size_[axis] = extent[axis] / nb_[axis];
        }
        buckets_.assign(static_cast<std::size_t>(nb_[0]) * nb_[1] * nb_[2], {});
        // Counted first, so that each bucket is allocated once.
        std::vector<index_t> counts(buckets_.size(), 0);
        for (index_t t = 0; t < tets.size(); ++t) {
            const auto box = bounds(points, tets[t]);
            visit_buckets(box[0], box[1], [&](std::size_t bucket) { ++counts[bucket]; });
        }
        for (std::size_t b = 0; b < buckets_.size(); ++b)
            buckets_[b].reserve(counts[b]);
        for (index_t t = 0; t < tets.size(); ++t)
            insert(t, points, tets[t]);
    }

    // renumber follows a renumbering of the tetrahedra (NO_ID: deleted).
    // The buckets are kept, and rebuilt only once the mesh has doubled
    // since they were sized (by ensure_built, when next needed), so that an
    // insertion does not pay for the whole mesh's bounding boxes.
    void renumber(absl::Span<const index_t> old_to_new,
                  absl::Span<const std::array<index_t, 4>> tets) {
        if (stale_ || tets.size() > 2 * nb_built_) {
            stale_ = true;
            buckets_.clear();
            return;
        }
        for (auto& bucket : buckets_) {
            std::size_t kept = 0;
            for (const index_t t : bucket) {
                const index_t renumbered = old_to_new[t];
                if (renumbered != NO_ID)
                    bucket[kept++] = renumbered;
            }
            bucket.resize(kept);
        }
    }

    void ensure_built(absl::Span<const Point<3>> points,
                      absl::Span<const std::array<index_t, 4>> tets) {
        if (stale_)
            build(points, tets);
    }

    void insert(index_t tet, absl::Span<const Point<3>> points,
                const std::array<index_t, 4>& vertices) {
        const auto box = bounds(points, vertices);
        visit_buckets(box[0], box[1],
                      [&](std::size_t bucket) { buckets_[bucket].push_back(tet); });
    }

    // visit calls `action(bucket)` with the tetrahedra of every bucket that
    // the box meets.
    template <typename Action>
    void visit(const std::array<double, 3>& low, const std::array<double, 3>& high,
               const Action& action) const {
        visit_buckets(low, high, [&](std::size_t bucket) { action(buckets_[bucket]); });
    }

private:
    template <typename Action>
    void visit_buckets(const std::array<double, 3>& low,
                       const std::array<double, 3>& high, const Action& action) const {
        if (buckets_.empty())
            return;
        std::array<int, 3> from, to;
        for (local_index_t axis = 0; axis < 3; ++axis) {
            // The margin makes the filter conservative for rounded points.
            const double margin = 1e-9 * (max_[axis] - min_[axis]) + 1e-300;
            from[axis] = cell_index(axis, low[axis] - margin);
            to[axis] = cell_index(axis, high[axis] + margin);
        }
        for (int i = from[0]; i <= to[0]; ++i) {
            for (int j = from[1]; j <= to[1]; ++j) {
                for (int k = from[2]; k <= to[2]; ++k) {
                    action((static_cast<std::size_t>(i) * nb_[1] + j) * nb_[2] + k);
                }
            }
        }
    }
    // bounds: the lowest and highest corners of the tetrahedron's box.
    static std::array<std::array<double, 3>, 2> bounds(
        absl::Span<const Point<3>> points, const std::array<index_t, 4>& vertices) {
        std::array<std::array<double, 3>, 2> box;
        for (local_index_t axis = 0; axis < 3; ++axis) {
            box[0][axis] = box[1][axis] = points[vertices[0]].value(axis);
            for (local_index_t k = 1; k < 4; ++k) {
                box[0][axis] = std::min(box[0][axis], points[vertices[k]].value(axis));
                box[1][axis] = std::max(box[1][axis], points[vertices[k]].value(axis));
            }
        }
        return box;
    }
    int cell_index(local_index_t axis, double value) const {
        const double relative = (value - min_[axis]) / size_[axis];
        if (!(relative > 0))
            return 0;
        return static_cast<int>(std::min<double>(relative, nb_[axis] - 1));
    }

    std::array<double, 3> min_{}, max_{}, size_{};
    std::array<int, 3> nb_{};
    std::vector<std::vector<index_t>> buckets_;
    std::size_t nb_built_{0};
    bool stale_{false};
};

// CandidateSearch: for each triangle of a surface, the tetrahedra that may
// meet it (grid buckets, boxes, then an interval test), found on a second
// thread ahead of the cuts. The tetrahedra and their grid do not change
// while a surface's triangles cut the cells (they are replaced once all
// are cut), so the search reads them as they are; the points are copied,
// since the cuts append vertices to the arrays holding them.
class CandidateSearch {
public:
    // triangles[t]: triangle t's interval approximation, none for a triangle
    // that is not searched.
    CandidateSearch(const TetrahedronGrid& grid,
                    absl::Span<const std::array<index_t, 4>> tets,
                    absl::Span<const char> dead, absl::Span<const Point<3>> rounded,
                    absl::Span<const ApproxKernel::Point_3> approx,
                    std::vector<std::optional<ApproxKernel::Triangle_3>> triangles)
        : grid_(grid),
          tets_(tets),
          dead_(dead),
          rounded_(rounded.begin(), rounded.end()),
          triangles_(std::move(triangles)),
          lists_(triangles_.size()) {
        approx_.assign(approx.begin(), approx.end());
        worker_ = std::thread([this] { run(); });
    }
    ~CandidateSearch() {
        stop_ = true;
        worker_.join();
    }
    CandidateSearch(const CandidateSearch&) = delete;
    CandidateSearch& operator=(const CandidateSearch&) = delete;

    // candidates: triangle t's tetrahedra that may meet it, in increasing
    // order, once the search has reached it.
    const std::vector<index_t>& candidates(index_t t) {
        if (ready_.load(std::memory_order_acquire) <= t) {
            std::unique_lock<std::mutex> lock(mutex_);
            reached_.wait(lock, [&] { return ready_.load() > t; });
        }
        if (failure_)
            std::rethrow_exception(failure_);
        return lists_[t];
    }

private:
    void run() {
        try {
            for (std::size_t t = 0; t < triangles_.size() && !stop_; ++t) {
                if (triangles_[t])
                    search(*triangles_[t], lists_[t]);
                publish(t + 1);
            }
        } catch (...) {
            failure_ = std::current_exception();
            publish(triangles_.size());
        }
    }
    void publish(std::size_t nb_ready) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_.store(nb_ready, std::memory_order_release);
        }
        reached_.notify_one();
    }
    void search(const ApproxKernel::Triangle_3& triangle,
                std::vector<index_t>& out) const {
        const auto box = triangle.bbox();
        const std::array<double, 3> low{{box.xmin(), box.ymin(), box.zmin()}};
        const std::array<double, 3> high{{box.xmax(), box.ymax(), box.zmax()}};
        grid_.visit(low, high, [&](const std::vector<index_t>& bucket) {
            for (index_t c : bucket) {
                if (c >= tets_.size() || dead_[c])
                    continue;
                const auto& tet = tets_[c];
                const auto& r = rounded_;
                bool apart = false;
                for (local_index_t axis = 0; axis < 3 && !apart; ++axis) {
                    double lo = r[tet[0]].value(axis), hi = lo;
                    for (local_index_t k = 1; k < 4; ++k) {
                        lo = std::min(lo, r[tet[k]].value(axis));
                        hi = std::max(hi, r[tet[k]].value(axis));
                    }
                    const double margin = 1e-9 * (std::abs(lo) + std::abs(hi)) + 1e-300;
                    apart = hi + margin < low[axis] || lo - margin > high[axis];
                }
                if (!apart)
                    out.push_back(c);
            }
        });
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [&](index_t c) {
                                     const auto& tet = tets_[c];
                                     const ApproxKernel::Tetrahedron_3 approx(
                                         approx_[tet[0]], approx_[tet[1]],
                                         approx_[tet[2]], approx_[tet[3]]);
                                     return !may_meet(approx, triangle);
                                 }),
                  out.end());
    }

    const TetrahedronGrid& grid_;
    absl::Span<const std::array<index_t, 4>> tets_;
    absl::Span<const char> dead_;
    HugePageVector<Point<3>> rounded_;
    HugePageVector<ApproxKernel::Point_3> approx_;
    std::vector<std::optional<ApproxKernel::Triangle_3>> triangles_;
    std::vector<std::vector<index_t>> lists_;
    std::atomic<std::size_t> ready_{0};
    std::atomic<bool> stop_{false};
    std::exception_ptr failure_;
    std::mutex mutex_;
    std::condition_variable reached_;
    std::thread worker_;
};

}  // namespace detail
}  // namespace lithra
