#include "insertion/section/stratigraphic_section_inserter.h"

#include <utility>
#include <vector>

#include "insertion/section/detail/stratigraphic_curve_partitioner.h"
#include "platform/basic/logger.h"
#include "platform/basic/progress.h"
#include "platform/basic/quarzel_exception.h"
#include "platform/explicit/section_explicit_modeler.h"
#include "platform/mesh/edged_curve_builder.h"

namespace lithra {
namespace {

void check_single_chain(const EdgedCurve<2>& curve) {
    bool chain = curve.nb_edges() > 0;
    for (index_t e = 1; chain && e < curve.nb_edges(); ++e)
        chain = curve.edge_vertex(EdgeVertex{e - 1, 1}) ==
                curve.edge_vertex(EdgeVertex{e, 0});
    if (!chain) {
        throw QuarzelException(
            "[StratigraphicSectionInserter::select_stratigraphic_curve_to_insert] The "
            "curve "
            "is not a single chain of edges, each starting where the previous one ends.");
    }
}

}  // namespace

struct StratigraphicSectionInserter::Impl {
    explicit Impl(const StratigraphicSection& model) : section(model) {
        for (const Surface<2>& surface : section.surfaces()) {
            for (const Line<2>& line : section.boundaries(surface)) {
                auto images = section.stratigraphic_line(surface, line);
                stratigraphic_lines.push_back({std::move(images.at(0)), &surface});
            }
            for (const Line<2>& line : section.internal_lines(surface)) {
                // The two sides of the internal line.
                auto images = section.stratigraphic_line(surface, line);
                stratigraphic_lines.push_back({std::move(images.at(0)), &surface});
                stratigraphic_lines.push_back({std::move(images.at(1)), &surface});
            }
        }
    }

    std::unique_ptr<EdgedCurve<2>> convert_curve_part_to_xyz(
        const detail::CurvePart& part) const {
        auto curve = EdgedCurve<2>::create();
        auto builder = EdgedCurveBuilder<2>::create(*curve);
        const index_t nb_points = static_cast<index_t>(part.size());
        builder->create_vertices(nb_points);
        const Surface<2>& surface = *part.front().surface;
        for (index_t i = 0; i < nb_points; ++i) {
            builder->set_point(
                i, section.geometric_coordinates(surface, part[i].point,
                                                 part[i].polygon_edge.polygon_id));
        }
        for (index_t i = 0; i + 1 < nb_points; ++i)
            builder->create_edge(i, i + 1);
        return curve;
    }

    const StratigraphicSection& section;
    std::vector<detail::SurfaceStratigraphicLine> stratigraphic_lines;
    std::vector<std::unique_ptr<EdgedCurve<2>>> curves_to_insert;
};

StratigraphicSectionInserter::StratigraphicSectionInserter(
    const StratigraphicSection& section)
    : impl_(new Impl(section)) {}

StratigraphicSectionInserter::~StratigraphicSectionInserter() = default;

void StratigraphicSectionInserter::select_stratigraphic_curve_to_insert(
    const EdgedCurve<2>& curve) {
    check_single_chain(curve);
    const auto parts =
        detail::compute_curve_parts(impl_->section, impl_->stratigraphic_lines, curve);
    // Converted apart first, so that a failure keeps nothing of this curve.
    std::vector<std::unique_ptr<EdgedCurve<2>>> converted;
    Progress progress{"Mapping a stratigraphic curve into the section"};
    for (const auto& part : parts) {
        Logger::info("other curve part");
        converted.push_back(impl_->convert_curve_part_to_xyz(part));
        progress.update(double(converted.size()) / parts.size());
    }
    for (auto& piece : converted)
        impl_->curves_to_insert.push_back(std::move(piece));
}

std::tuple<Section, ModelMapping<GenericMapping<uuid, uuid>>>
StratigraphicSectionInserter::insert_and_build() const {
    // The modeler's meshing is one step: the progress shows its start and end.
    Progress progress{"Rebuilding the section"};
    SectionExplicitModeler modeler{impl_->section.bounding_box()};
    for (const Line<2>& line : impl_->section.lines())
        modeler.select_curve_to_insert(line.mesh());
    for (const auto& curve : impl_->curves_to_insert)
        modeler.select_curve_to_insert(*curve);
    auto result = modeler.insert_and_build();
    return std::make_tuple(std::move(result.section), std::move(result.mapping));
}

}  // namespace lithra
