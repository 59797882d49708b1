// faulted_section.h: a 2000 m x 1000 m cross-section with folded horizons
// offset by two or three faults, the end-to-end case of the 2D impliciter,
// shared by the tests, the demo and the benchmark.
//
//   const scenarios::FaultedSection scenario;            // geometry and data
//   auto section = scenarios::build_faulted_cross_section(scenario);
//   double y = scenario.horizon_elevation(2, x, scenarios::Block::right_of_b);
//
// Fault A crosses the section from (900, 0) to (1100, 1000); fault B runs
// from the top at (1600, 1000) down to its tip at (1500, 450), inside the
// block right of A. Unfaulted horizon k (0 at the bottom, 3 at the top) lies
// at y = 200 (k + 1) + 30 sin(2 pi x / 1500). Right of A everything is 60 m
// lower; right of B the rocks above the tip are lower again by a throw that
// grows linearly from 0 at the tip to 40 m at the top. The modelled section
// has two surfaces, left and right of A; B is an internal line of the right
// surface, whose mesh is split along it except at the tip. Horizon k has the
// iso-value 200 (k - 3): units are 200 m thick and the top horizon is 0.
//
// The benchmark's variant adds fault C, crossing the section from (400, 0)
// to (300, 1000), left of which everything is 30 m higher (a third surface),
// and takes n horizons between the same bottom and top ones: horizon k at
// y = 200 + k t + 30 sin(2 pi x / 1500) with t = 600 / (n - 1) the unit
// thickness, iso-value t (k - n + 1).
#pragma once

#include <vector>

#include "platform/geometry/bounding_box.h"

namespace lithra {
namespace scenarios {

enum struct Block { left_of_a, between_a_and_b, right_of_b, left_of_c };

struct FaultedSection {
    static constexpr double width = 2000, height = 1000;
    static constexpr double throw_a = 60, throw_b_at_top = 40, tip_elevation = 450;
    static constexpr double throw_c = 30;

    // data_spacing: distance along x between two data points of a horizon;
    // nb_horizons: at least 2.
    explicit FaultedSection(double data_spacing = 10, int nb_horizons = 4,
                            bool with_fault_c = false);

    BoundingBox<2> box() const;
    // The fault traces as polylines, in section coordinates.
    std::vector<Point<2>> fault_a() const;
    std::vector<Point<2>> fault_b() const;
    std::vector<Point<2>> fault_c() const;
    // faults: the traces of the section's faults, A and B then C if present.
    std::vector<std::vector<Point<2>>> faults() const;

    Block block(const Point<2>& point) const;
    // distance_to_faults: distance from the point to the nearer fault trace.
    double distance_to_faults(const Point<2>& point) const;
    // horizon_elevation: y of horizon k at abscissa x, in the given block.
    double horizon_elevation(int horizon, double x, Block block) const;
    // implicit_value: the exact field at a point (value of the horizon
    // passing there, the layers being parallel within each block).
    double implicit_value(const Point<2>& point) const;
    double unit_thickness() const { return 600.0 / (nb_horizons - 1); }
    double isovalue(int horizon) const {
        return unit_thickness() * (horizon - nb_horizons + 1);
    }
    // surface_group: the modelled surface holding the point: 0 left of A
    // (and right of C), 1 right of A, 2 left of C.
    int surface_group(const Point<2>& point) const;
    int nb_surface_groups() const { return with_fault_c ? 3 : 2; }

    int nb_horizons;
    bool with_fault_c;
    // data_points[group][k]: points of horizon k sampled every data_spacing
    // metres, grouped by the surface holding them; points closer than 5 m to
    // a fault are left out.
    std::vector<std::vector<std::vector<Point<2>>>> data_points;
};

}  // namespace scenarios
}  // namespace lithra
