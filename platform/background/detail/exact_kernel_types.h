// exact_kernel_types.h: the number types and filtered predicates the
// background kernel's files share (private to the kernel).
//
//   const bool sure = filtered<bool>([&] { return approx_test(); },
//                                    [&] { return exact_test(); });
//
// CGAL stays in the kernel's translation units: include this from .cpp files
// and private headers of the background module only.
#pragma once

#include <array>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/intersections.h>

namespace lithra {
namespace detail {

using Kernel = CGAL::Epeck;
using ExactPoint = Kernel::Point_3;
using ApproxKernel = Kernel::Approximate_kernel;
using ExactNumber = Kernel::FT::ET;
using Interval = CGAL::Interval_nt<false>;

// filtered: a predicate decided in interval arithmetic by `approx` when the
// intervals tell, else by `exact` (interval predicates answer uncertain
// values, or throw when a step inside them cannot tell).
template <typename T, typename Approx, typename Exact>
T filtered(const Approx& approx, const Exact& exact) {
    try {
        CGAL::Protect_FPU_rounding<true> guard;
        const CGAL::Uncertain<T> result = approx();
        if (CGAL::is_certain(result))
            return CGAL::get_certain(result);
    } catch (const CGAL::Uncertain_conversion_exception&) {
    }
    return exact();
}

// collinear_in_intervals: whether p, q, r are collinear, decided by the
// cross product of q - p and r - p in interval arithmetic: certainly not
// when one of its components is certainly nonzero, certainly so when all
// are exactly zero, uncertain otherwise. Unlike a test through the planar
// projections, points spread along a line in a projection (a face in a
// vertical plane, say) get a certain answer, and uncertainty is returned,
// not thrown. Call it with the rounding mode set for intervals.
inline CGAL::Uncertain<bool> collinear_in_intervals(const ApproxKernel::Point_3& p,
                                                    const ApproxKernel::Point_3& q,
                                                    const ApproxKernel::Point_3& r) {
    const Interval ux = q.x() - p.x(), uy = q.y() - p.y(), uz = q.z() - p.z();
    const Interval vx = r.x() - p.x(), vy = r.y() - p.y(), vz = r.z() - p.z();
    const std::array<Interval, 3> normal{
        {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx}};
    bool all_zero = true;
    for (const Interval& n : normal) {
        if (n.inf() > 0 || n.sup() < 0)
            return false;
        all_zero = all_zero && n.inf() == 0 && n.sup() == 0;
    }
    if (all_zero)
        return true;
    return CGAL::Uncertain<bool>::indeterminate();
}

// may_meet: false only when the closed tetrahedron and triangle are surely
// apart, decided in interval arithmetic; an uncertain answer counts as a
// meeting, since the cuts that follow decide exactly whether the triangle
// covers any area of the cell.
inline bool may_meet(const ApproxKernel::Tetrahedron_3& tetrahedron,
              const ApproxKernel::Triangle_3& triangle) {
    return filtered<bool>([&] { return CGAL::do_intersect(tetrahedron, triangle); },
                          [] { return true; });
}

}  // namespace detail
}  // namespace lithra
