// The implicit cross-section of the Python module: a box cut by fault
// polylines, meshed by the explicit section modeler, made implicit from
// points carrying horizon indices, and the section rebuilt around curves
// drawn in its stratigraphic space. Queries keep the interpreter locked: the
// model builds its point-location trees on first use, which two Python
// threads must not do at once.
#include <map>
#include <tuple>

#include <pybind11/stl.h>

#include <absl/container/flat_hash_set.h>
#include <absl/container/flat_hash_map.h>

#include "implicitation/impliciters/cross_section_impliciter.h"
#include "insertion/section/stratigraphic_section_inserter.h"
#include "platform/explicit/section_explicit_modeler.h"
#include "platform/geometry/box_tree.h"
#include "platform/geometry/point_position.h"
#include "platform/geosciences/stratigraphic_section_builder.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/triangulated_surface.h"
#include "platform/mesh/vtk_file.h"
#include "python/src/bindings.h"
#include "python/src/horizon_data.h"
#include "python/src/orientation_data.h"
#include "python/src/solve_report.h"

namespace lithra {
namespace python {
namespace {

// Names the constructor in each error message it throws, so a Python user sees which call failed.
constexpr const char* BUILD = "lithra.implicit_cross_section";

// SurfaceLocator finds the surface of a section whose triangles hold a
// point, exactly; a point on a line between surfaces goes to the first of
// them in the section's order.
class SurfaceLocator {
public:
    // Builds one box tree per surface over its triangles' bounding boxes. The dynamic_cast on a
    // reference throws std::bad_cast if a surface's mesh is not a triangulated surface. The
    // entries keep pointers into the section, which must outlive the locator.
    explicit SurfaceLocator(const CrossSection& section) {
        for (const Surface<2>& surface : section.surfaces()) {
            const auto& mesh = dynamic_cast<const TriangulatedSurface<2>&>(surface.mesh());
            std::vector<BoundingBox<2>> boxes(mesh.nb_polygons());
            for (index_t t = 0; t < mesh.nb_polygons(); ++t) {
                for (local_index_t k = 0; k < 3; ++k)
                    boxes[t].add_point(mesh.point(mesh.polygon_vertex({t, k})));
            }
            surfaces_.push_back({&surface, &mesh, BoxTree<2>{std::move(boxes)}});
        }
    }

    // Surfaces are tried in section order. The box tree only narrows the candidate triangles; the
    // exact triangle test decides, and any position other than outside counts, boundaries
    // included. Returns null when no surface holds the point.
    const Surface<2>* locate(const Point<2>& point) const {
        for (const auto& entry : surfaces_) {
            bool inside = false;
            entry.tree.for_each_box_containing(point, [&](index_t t) {
                // Once one triangle has matched, the remaining candidate boxes skip the exact
                // test.
                if (!inside && point_triangle_position(point, entry.mesh->triangle(t)) !=
                                   Position::outside) {
                    inside = true;
                }
            });
            if (inside)
                return entry.surface;
        }
        return nullptr;
    }

private:
    struct Entry {
        const Surface<2>* surface;
        const TriangulatedSurface<2>* mesh;
        BoxTree<2> tree;
    };
    std::vector<Entry> surfaces_;
};

// Looks up the vertex attribute under the name the implicit cross-section gives its field.
std::shared_ptr<const ReadOnlyAttribute<double>> field_attribute(
    const SurfaceMesh<2>& mesh) {
    return mesh.vertex_attribute_manager().find_attribute<double>(
        ImplicitCrossSection::implicit_attribute_name);
}

// Row t of the triangles array holds the three vertex indices of polygon t, which are rows of the
// points array; polygons are read as triangles.
py::tuple surface_arrays(const SurfaceMesh<2>& mesh) {
    std::vector<Point<2>> points;
    for (index_t v = 0; v < mesh.nb_vertices(); ++v)
        points.push_back(mesh.point(v));
    IndexArray triangles({static_cast<py::ssize_t>(mesh.nb_polygons()), py::ssize_t{3}});
    for (index_t t = 0; t < mesh.nb_polygons(); ++t) {
        for (local_index_t k = 0; k < 3; ++k)
            triangles.mutable_data()[3 * t + k] = mesh.polygon_vertex({t, k});
    }
    return py::make_tuple(to_points_array<2>(points), triangles);
}

// chained_points: the vertices of a line's mesh in order along it (the mesh
// is one chain, open or closed).
DoubleArray chained_points(const EdgedCurve<2>& curve) {
    // In a single chain an end vertex touches one edge and an inner vertex two; this map lets the
    // walk find the next edge at each vertex.
    absl::flat_hash_map<index_t, std::vector<index_t>> edges_at;
    for (index_t e = 0; e < curve.nb_edges(); ++e) {
        edges_at[curve.edge_vertex({e, 0})].push_back(e);
        edges_at[curve.edge_vertex({e, 1})].push_back(e);
    }
    std::vector<Point<2>> points;
    if (curve.nb_edges() == 0)
        return to_points_array<2>(points);
    // The first edge's first vertex is kept as the start for a closed chain, where no vertex has
    // one edge. An open chain starts at whichever of its ends the hash map yields first.
    index_t vertex = curve.edge_vertex({0, 0});
    for (const auto& entry : edges_at) {
        if (entry.second.size() == 1) {
            vertex = entry.first;
            break;
        }
    }
    std::vector<bool> used(curve.nb_edges(), false);
    points.push_back(curve.point(vertex));
    // The walk takes an unused edge at the current vertex until none is left. A closed chain leads
    // back to its start, so its first point is repeated at the end: a loop of 3 edges gives 4
    // points.
    for (bool moved = true; moved;) {
        moved = false;
        for (const index_t e : edges_at[vertex]) {
            if (used[e])
                continue;
            used[e] = true;
            const index_t a = curve.edge_vertex({e, 0});
            // The next vertex is the edge's end that is not the current one.
            vertex = a == vertex ? curve.edge_vertex({e, 1}) : a;
            points.push_back(curve.point(vertex));
            moved = true;
            break;
        }
    }
    return to_points_array<2>(points);
}

// RebuiltSection: a section rebuilt around inserted curves, with which of
// its lines come from them.
struct RebuiltSection {
    Section section;
    // One flag per line, in the order of section.lines().
    std::vector<bool> inserted;
};

class PyImplicitCrossSection {
public:
    // Arrays are read and checked while the interpreter lock is held. The lock is then released
    // for meshing and solving, and reacquired only around each cast or read of a Python object.
    PyImplicitCrossSection(const DoubleArray& box_array,
                           const std::vector<DoubleArray>& faults,
                           const DoubleArray& points, const IndexArray& horizons,
                           const DoubleArray& thicknesses, const py::object& weights,
                           const py::object& edge_length, const py::object& smoothing,
                           const py::object& orientation_points,
                           const py::object& orientation_normals, double orientation_weight)
        : box_(to_box<2>(box_array, BUILD)) {
        const auto data =
            read_horizon_data<2>(points, horizons, thicknesses, weights, BUILD);
        const auto orientations = read_orientation_data<2>(
            orientation_points, orientation_normals, orientation_weight, BUILD);
        // The horizon values are copied while the lock is still held, before the build starts.
        horizon_values_ = data.horizon_values;
        py::gil_scoped_release release;
        SectionExplicitModeler modeler{box_};
        if (!edge_length.is_none()) {
            py::gil_scoped_acquire acquire;
            modeler.set_target_edge_length(edge_length.cast<double>());
        }
        // The modeler's edge length, whether given or its own default, is kept as the default
        // spacing of insert_stratigraphic_curve.
        edge_length_ = modeler.target_edge_length();
        for (const auto& fault : faults) {
            // The lock is taken only while the fault array is converted; the resulting trace is a
            // plain vector.
            const auto trace = [&] {
                py::gil_scoped_acquire acquire;
                return to_points<2>(fault, BUILD, "a fault");
            }();
            if (trace.size() < 2) {
                throw QuarzelException("[", BUILD,
                                       "] A fault polyline needs at least two points.");
            }
            modeler.select_curve_to_insert(*create_polyline(trace));
        }
        // The modeler cuts the box along the fault polylines, and each resulting surface gets its
        // own field.
        CrossSectionImpliciter impliciter{CrossSection{modeler.insert_and_build().section}};
        if (!smoothing.is_none()) {
            py::gil_scoped_acquire acquire;
            impliciter.set_smoothing(smoothing.cast<double>());
        }
        std::vector<uuid> horizon_ids, unit_ids;
        {
            // n horizons give n - 1 units, unit h lying under horizon h and above horizon h + 1:
            // four horizons give three units. The builder's scope ends before the stack is read
            // back below.
            auto stack = impliciter.horizons_stack_builder();
            for (std::size_t h = 0; h < horizon_values_.size(); ++h)
                horizon_ids.push_back(stack.add_horizon());
            for (std::size_t h = 0; h + 1 < horizon_values_.size(); ++h) {
                unit_ids.push_back(stack.add_stratigraphic_unit());
                stack.set_horizon_above(horizon_ids[h], unit_ids.back());
                stack.set_horizon_under(horizon_ids[h + 1], unit_ids.back());
            }
        }
        const auto& stack = impliciter.horizons_stack();
        // A unit's thickness is the drop in value from its top horizon to its bottom one: horizon
        // values 18, 12, 0 give thicknesses 6 and 12.
        for (std::size_t h = 0; h + 1 < horizon_values_.size(); ++h) {
            impliciter.set_stratigraphic_unit_thickness(
                stack.stratigraphic_unit(unit_ids[h]),
                horizon_values_[h] - horizon_values_[h + 1]);
        }

        // One point set per surface, horizon and weight.
        const SurfaceLocator locator{impliciter.cross_section()};
        using Key = std::tuple<const Surface<2>*, index_t, double>;
        // The map's order depends on pointer values, so `order` records each key at its first
        // point. This lets the sets reach the impliciter in the order of the points.
        std::map<Key, std::unique_ptr<PointSet<2>>> sets;
        std::vector<Key> order;
        for (std::size_t p = 0; p < data.points.size(); ++p) {
            // A point on a line between surfaces goes to the first surface holding it. A point
            // held by none stops the build.
            const Surface<2>* surface = locator.locate(data.points[p]);
            if (!surface) {
                throw QuarzelException("[", BUILD, "] Point ", p,
                                       " lies outside the box.");
            }
            const Key key{surface, data.horizons[p], data.weights[p]};
            auto& set = sets[key];
            if (!set) {
                set = PointSet<2>::create();
                order.push_back(key);
            }
            PointSetBuilder<2>::create(*set)->create_point(data.points[p]);
        }
        for (const auto& key : order) {
            impliciter.add_horizon_data_pointset_in_surface(
                *std::get<0>(key), stack.horizon(horizon_ids[std::get<1>(key)]), *sets[key],
                std::get<2>(key));
        }
        // One orientation set per surface, in the order of the points.
        std::vector<const Surface<2>*> oriented;
        // Within each set, normal k belongs to point k, since both are appended together.
        std::map<const Surface<2>*, std::pair<std::unique_ptr<PointSet<2>>,
                                              std::vector<Vector<2>>>>
            orientation_sets;
        for (std::size_t p = 0; p < orientations.points.size(); ++p) {
            const Surface<2>* surface = locator.locate(orientations.points[p]);
            if (!surface) {
                throw QuarzelException("[", BUILD, "] Orientation point ", p,
                                       " lies outside the box.");
            }
            auto& set = orientation_sets[surface];
            if (!set.first) {
                set.first = PointSet<2>::create();
                oriented.push_back(surface);
            }
            PointSetBuilder<2>::create(*set.first)->create_point(orientations.points[p]);
            set.second.push_back(orientations.normals[p]);
        }
        // Surfaces are taken in the order of their first orientation point, not in the map's
        // pointer order.
        for (const Surface<2>* surface : oriented) {
            const auto& set = orientation_sets.at(surface);
            impliciter.add_orientation_pointset_in_surface(*surface, *set.first, set.second,
                                                           orientations.weight);
        }
        // Only surfaces for which the impliciter kept a report get an entry; solve_reports turns
        // the others into None.
        model_ = std::make_unique<ImplicitCrossSection>(impliciter.build());
        for (const Surface<2>& surface : impliciter.cross_section().surfaces()) {
            if (const auto* report = impliciter.last_solve_report(surface))
                reports_.emplace(surface.id(), *report);
        }
    }

    // Entry p is the field at row p of `points`, and NaN where no surface gives a value.
    DoubleArray values(const DoubleArray& points) const {
        const auto positions = to_points<2>(points, "ImplicitCrossSection.values", "points");
        DoubleArray result(static_cast<py::ssize_t>(positions.size()));
        double* out = result.mutable_data();
        for (std::size_t p = 0; p < positions.size(); ++p)
            out[p] = value(positions[p]);
        return result;
    }

    // Row i holds the nodes at x = axes[0][i], so node (i, j) sits at index i * ny + j. With shape
    // (3, 2), node (2, 1) is entry 5. Progress advances once per row.
    DoubleArray values_on_grid(const std::vector<long long>& shape) const {
        const auto axes = grid_axes<2>(box_, shape, "ImplicitCrossSection.values_on_grid");
        DoubleArray result({static_cast<py::ssize_t>(shape[0]),
                            static_cast<py::ssize_t>(shape[1])});
        double* out = result.mutable_data();
        Progress progress{"Reading the field on a grid"};
        for (std::size_t i = 0; i < axes[0].size(); ++i) {
            for (std::size_t j = 0; j < axes[1].size(); ++j)
                out[i * axes[1].size() + j] = value(Point<2>{{axes[0][i], axes[1][j]}});
            progress.update(double(i + 1) / axes[0].size());
        }
        return result;
    }

    // The values follow the order in which the horizons were stacked, one per horizon.
    DoubleArray horizon_values() const {
        DoubleArray result(static_cast<py::ssize_t>(horizon_values_.size()));
        std::copy(horizon_values_.begin(), horizon_values_.end(), result.mutable_data());
        return result;
    }

    // Lowest corner, then highest: the same (2, 2) layout that to_box reads.
    DoubleArray box() const {
        return to_points_array<2>({box_.min(), box_.max()});
    }

    // solve_reports: per surface (in the order of `surfaces`), the figures of
    // its solve, None for a surface that got no data.
    py::list solve_reports() const {
        py::list result;
        // Iterates the model's surfaces, matched to the reports by id, so the list lines up with
        // `surfaces`.
        for (const Surface<2>& surface : model_->surfaces()) {
            const auto found = reports_.find(surface.id());
            if (found != reports_.end())
                result.append(report_dict(found->second));
            else
                result.append(py::none());
        }
        return result;
    }

    // Entry v of each field array is the value at row v of that surface's points array.
    py::list surfaces() const {
        py::list result;
        for (const Surface<2>& surface : model_->surfaces()) {
            const auto& mesh = surface.mesh();
            const auto field = field_attribute(mesh);
            DoubleArray values(static_cast<py::ssize_t>(mesh.nb_vertices()));
            for (index_t v = 0; v < mesh.nb_vertices(); ++v)
                values.mutable_data()[v] = field->value(v);
            auto arrays = surface_arrays(mesh);
            result.append(py::make_tuple(arrays[0], arrays[1], values));
        }
        return result;
    }

    // Surfaces are named prefix_surface_0, prefix_surface_1 and so on, in model order; the names
    // written for each surface are appended in that order.
    std::vector<std::string> save_vtk(const std::string& prefix) const {
        std::vector<std::string> files;
        index_t index = 0;
        for (const Surface<2>& surface : model_->surfaces()) {
            for (auto& file : lithra::save_vtk(surface.mesh(), prefix + "_surface_" +
                                                                   std::to_string(index++)))
                files.push_back(std::move(file));
        }
        return files;
    }

    RebuiltSection insert_stratigraphic_curve(const DoubleArray& curve_array,
                                              const py::object& spacing_object) const {
        const char* where = "ImplicitCrossSection.insert_stratigraphic_curve";
        const auto given = to_points<2>(curve_array, where, "curve");
        if (given.size() < 2)
            throw QuarzelException("[", where, "] The curve needs at least two points.");
        // Without a spacing, the triangle edge length of the build is used.
        const double spacing =
            spacing_object.is_none() ? edge_length_ : spacing_object.cast<double>();
        // Writing the test as !(spacing > 0) also rejects NaN.
        if (!(spacing > 0) || !std::isfinite(spacing))
            throw QuarzelException("[", where, "] spacing must be a positive finite number.");
        // Only the curve's points are mapped back into the section, straight
        // in between: points every `spacing` make the line follow the layers.
        std::vector<Point<2>> curve{given.front()};
        // Each segment is split into ceil(length / spacing) equal pieces, capped at a million.
        // Length 2.5 with spacing 1 gives 3 pieces: points at t = 1/3 and 2/3, then the end point.
        // A zero-length segment adds only its end point.
        for (std::size_t p = 1; p < given.size(); ++p) {
            const Point<2>& a = given[p - 1];
            const Point<2>& b = given[p];
            const double length = std::hypot(b.value(0) - a.value(0), b.value(1) - a.value(1));
            const auto nb_pieces = static_cast<int>(std::min(1e6, std::ceil(length / spacing)));
            for (int k = 1; k < nb_pieces; ++k) {
                const double t = double(k) / nb_pieces;
                curve.push_back(Point<2>{{a.value(0) + t * (b.value(0) - a.value(0)),
                                          a.value(1) + t * (b.value(1) - a.value(1))}});
            }
            curve.push_back(b);
        }
        // Stratigraphic space: the abscissa and the field value, so that a
        // curve of constant value follows a layer and is thrown by the faults.
        StratigraphicSection stratigraphic{model_->clone()};
        {
            StratigraphicSectionBuilder builder{stratigraphic};
            for (const Surface<2>& surface : stratigraphic.surfaces()) {
                const auto& mesh = surface.mesh();
                const auto field = field_attribute(mesh);
                // Each vertex keeps its x and takes its field value as y. One non-finite value
                // stops the insertion, since that vertex would have no place in stratigraphic
                // space.
                for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
                    if (!std::isfinite(field->value(v))) {
                        throw QuarzelException("[", where, "] The field has no value at ",
                                               "a vertex of the section.");
                    }
                    builder.set_stratigraphic_coordinates(
                        surface.id(), v, Point<2>{{mesh.point(v).value(0), field->value(v)}});
                }
            }
        }
        StratigraphicSectionInserter inserter{stratigraphic};
        inserter.select_stratigraphic_curve_to_insert(*create_polyline(curve));
        auto [section, mapping] = inserter.insert_and_build();
        // The line mapping sends each input line to the output lines it became. The outputs of the
        // section's own lines are kept, so any output line not reached comes from the inserted
        // curve.
        absl::flat_hash_set<uuid> kept;
        const auto& lines = mapping.mapping(Line<2>::component_type_static());
        for (const auto& entry : lines.in2out_map()) {
            if (!stratigraphic.has_line(entry.first))
                continue;  // the inserted curve, not a line of the section
            kept.insert(entry.second.begin(), entry.second.end());
        }
        // The flags follow rebuilt.section.lines(), the same order in which the `lines` property
        // lists them.
        RebuiltSection rebuilt{std::move(section), {}};
        for (const auto& line : rebuilt.section.lines())
            rebuilt.inserted.push_back(!kept.contains(line.id()));
        return rebuilt;
    }

private:
    // The first surface, in model order, that yields a value gives the result; NaN when none does.
    double value(const Point<2>& point) const {
        for (const Surface<2>& surface : model_->surfaces()) {
            if (const auto value = model_->implicit_value(surface, point))
                return *value;
        }
        return std::nan("");
    }

    // The box is kept for values_on_grid and for the `box` property.
    BoundingBox<2> box_;
    double edge_length_ = 0;
    std::vector<double> horizon_values_;
    std::unique_ptr<ImplicitCrossSection> model_;
    // The reports are keyed by surface id, filled once by the constructor.
    absl::flat_hash_map<uuid, detail::CurvatureSolveReport> reports_;
};

}  // namespace

void bind_cross_section(py::module_& module) {
    py::class_<RebuiltSection>(module, "Section", R"doc(
A section rebuilt around inserted curves: its surfaces, its lines and which
of them come from the inserted curves.)doc")
        .def_property_readonly(
            "lines",
            [](const RebuiltSection& self) {
                // Each line's mesh is walked as one chain, so its points come in order along the
                // line.
                py::list lines;
                for (const auto& line : self.section.lines())
                    lines.append(chained_points(line.mesh()));
                return lines;
            },
            "List of (n, 2) arrays: each line's points in order along it.")
        .def_property_readonly(
            "inserted", [](const RebuiltSection& self) { return self.inserted; },
            "For each line, whether it was made from an inserted curve.")
        .def_property_readonly(
            "surfaces",
            [](const RebuiltSection& self) {
                py::list surfaces;
                for (const auto& surface : self.section.surfaces())
                    surfaces.append(surface_arrays(surface.mesh()));
                return surfaces;
            },
            "List of (points (n, 2), triangles (m, 3)) per surface.")
        .def(
            "save_vtk",
            [](const RebuiltSection& self, const std::string& prefix) {
                std::vector<std::string> files;
                index_t index = 0;
                for (const auto& surface : self.section.surfaces()) {
                    for (auto& file : save_vtk(surface.mesh(), prefix + "_surface_" +
                                                                   std::to_string(index++)))
                        files.push_back(std::move(file));
                }
                // Lines are numbered from 0 on their own: prefix_line_0, prefix_line_1 and so on.
                index = 0;
                for (const auto& line : self.section.lines()) {
                    for (auto& file : save_vtk(line.mesh(), prefix + "_line_" +
                                                                std::to_string(index++)))
                        files.push_back(std::move(file));
                }
                return files;
            },
            py::arg("prefix"),
            "Writes one .vtp file per surface and per line; returns their names.");

    // The arguments after thicknesses may be left out. A None edge_length or smoothing leaves that
    // setting to the modeler or the impliciter, and orientation_weight defaults to 1.0.
    py::class_<PyImplicitCrossSection>(module, "ImplicitCrossSection", R"doc(
A cross-section whose field jumps across faults: each region between the
faults has its own field, solved on a grid cut along its boundary.)doc")
        .def(py::init<const DoubleArray&, const std::vector<DoubleArray>&, const DoubleArray&,
                      const IndexArray&, const DoubleArray&, const py::object&,
                      const py::object&, const py::object&, const py::object&,
                      const py::object&, double>(),
             py::arg("box"), py::arg("faults"), py::arg("points"), py::arg("horizons"),
             py::arg("thicknesses"), py::arg("weights") = py::none(),
             py::arg("edge_length") = py::none(), py::arg("smoothing") = py::none(),
             py::arg("orientation_points") = py::none(),
             py::arg("orientation_normals") = py::none(), py::arg("orientation_weight") = 1.0)
        .def("values", &PyImplicitCrossSection::values, py::arg("points"),
             "The field at (n, 2) points; NaN outside the box.")
        .def("values_on_grid", &PyImplicitCrossSection::values_on_grid, py::arg("shape"),
             "The field on a (nx, ny) grid of nodes spanning the box (np.linspace "
             "along each axis, indexing 'ij').")
        .def_property_readonly("horizon_values", &PyImplicitCrossSection::horizon_values,
                               "The field value of each horizon, top first.")
        .def_property_readonly("box", &PyImplicitCrossSection::box)
        .def_property_readonly("solve_reports", &PyImplicitCrossSection::solve_reports,
                               "Per surface, the figures of its solve (iterations, "
                               "residual, data misfit, smoothing); None without data.")
        .def_property_readonly("surfaces", &PyImplicitCrossSection::surfaces,
                               "List of (points (n, 2), triangles (m, 3), field (n,)) "
                               "per surface.")
        .def("save_vtk", &PyImplicitCrossSection::save_vtk, py::arg("prefix"),
             "Writes one .vtp file per surface with the field; returns their names.")
        .def("insert_stratigraphic_curve",
             &PyImplicitCrossSection::insert_stratigraphic_curve, py::arg("curve"),
             py::arg("spacing") = py::none(),
             R"doc(Rebuilds the section with a curve drawn in stratigraphic space:
(n, 2) points (x, field value); a curve of constant value follows a layer.
Its edges are first split every `spacing` (default: the section's triangle
edge length), since the points are mapped into the section one by one and
joined by straight edges. Returns a Section.)doc");
}

}  // namespace python
}  // namespace lithra
