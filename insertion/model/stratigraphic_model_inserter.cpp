#include "insertion/model/stratigraphic_model_inserter.h"

#include <absl/strings/str_cat.h>

#include "insertion/model/detail/stratigraphic_surface_side.h"
#include "insertion/model/detail/surface_part_converter.h"
#include "insertion/model/detail/surface_part_extractor.h"
#include "insertion/model/detail/surface_part_stitcher.h"
#include "platform/background/background_solid_inserter.h"
#include "platform/basic/logger.h"
#include "platform/basic/progress.h"
#include "platform/explicit/brep_explicit_modeler.h"
#include "platform/explicit/build_solid.h"
#include "platform/explicit/modeler_metric.h"
#include "platform/mesh/triangulated_surface_file.h"

namespace lithra {
namespace {

// The background mesh before insertion needs no finer cells than the
// surfaces' spacing, and the insertion refines it around each surface by
// itself: past this many tetrahedra a uniform mesh only costs time and
// memory (every insertion rebuilds the cells it cuts, every painting floods
// them all). Each cell face a selected surface crosses also cuts its
// triangles, and the converted parts are made of the pieces, which the
// rebuild inserts again; but cells holding many triangles each slow the
// selection's insertion down. On the benchmark's 240,000-tetrahedron model,
// 50,000 tetrahedra give parts of 31,400 triangles, 30,000 give 27,800 at
// about the same selection cost, 20,000 give 26,100 with a selection a
// sixth slower, and 5,000 to 10,000 make it half as slow again.
constexpr index_t maximum_nb_background_tetrahedra = 30000;

}  // namespace

struct StratigraphicModelInserter::Impl : detail::ModelInserterState {
    explicit Impl(const StratigraphicModel& borrowed)
        : detail::ModelInserterState{borrowed, {}, nullptr, {}} {}
};

StratigraphicModelInserter::StratigraphicModelInserter(const StratigraphicModel& model)
    : impl_(new Impl{model}) {
    auto& records = impl_->stratigraphic_surfaces;
    for (const auto& block : model.blocks()) {
        for (const auto& surface : model.boundaries(block)) {
            auto images = model.stratigraphic_surface(block, surface);
            records.push_back(detail::StratigraphicSurfaceSide{
                &surface.id(), std::move(images[0]), &block.id(),
                detail::StratigraphicSurfaceSide::boundary_side});
        }
        for (const auto& surface : model.internal_surfaces(block)) {
            auto images = model.stratigraphic_surface(block, surface);
            records.push_back(detail::StratigraphicSurfaceSide{
                &surface.id(), std::move(images[0]), &block.id(),
                detail::StratigraphicSurfaceSide::first_internal_side});
            records.push_back(detail::StratigraphicSurfaceSide{
                &surface.id(), std::move(images[1]), &block.id(),
                detail::StratigraphicSurfaceSide::second_internal_side});
        }
    }
    Logger::info("Creating stratigaphic BMesh with model boundaries");
    ModelerMetric<3> modeler_metric;
    for (const auto& record : records) {
        for (index_t v = 0; v < record.mesh->nb_vertices(); ++v)
            modeler_metric.add_point(record.mesh->point(v));
    }
    const Metric<3> metric = modeler_metric.build();
    impl_->bmesh = std::make_unique<detail::BackgroundSolid>(build_solid(
        metric.grid().grid_bounding_box(), metric, maximum_nb_background_tetrahedra));
    detail::BackgroundSolidInserter inserter{*impl_->bmesh};
    Progress progress{"Inserting the model's surfaces into stratigraphic space"};
    for (std::size_t r = 0; r < records.size(); ++r) {
        inserter.insert_surface(*records[r].mesh);
        progress.update(double(r + 1) / records.size());
    }
    // The solid follows the last insertion here, not during the first
    // selection.
    impl_->bmesh->solid();
}

StratigraphicModelInserter::~StratigraphicModelInserter() = default;

void StratigraphicModelInserter::select_stratigraphic_surface_to_insert(
    const TriangulatedSurface<3>& surface) {
    Logger::info("Cutting given surface by model boundaries in the stratigraphic space");
    // Cutting and stitching count for half of the work, converting the parts
    // for the other half.
    Progress progress{"Mapping a stratigraphic surface into the model"};
    detail::insert_and_paint(*impl_, surface);
    auto parts = detail::split_and_classify(
        *impl_, detail::SurfacePartExtractor{*impl_->bmesh, surface}.extract());
    for (auto& entry : parts)
        detail::stitch_block_parts(entry.second);

    Logger::info("Converting surface parts to the xyz space");
    progress.update(0.5);
    std::size_t nb_parts = 0;
    for (const auto& entry : parts)
        nb_parts += entry.second.size();
    std::vector<std::unique_ptr<TriangulatedSurface<3>>> converted;
    for (const auto& block : impl_->model.blocks()) {
        const auto found = parts.find(block.id());
        if (found == parts.end())
            continue;
        for (auto& part : found->second) {
            detail::convert_surface_part_to_xyz(*impl_, block, part);
            converted.push_back(std::move(part.mesh));
            progress.update(0.5 + 0.5 * converted.size() / nb_parts);
        }
    }
    for (auto& mesh : converted)
        impl_->xyz_surfaces.push_back(std::move(mesh));
    for (index_t i = 0; i < impl_->xyz_surfaces.size(); ++i) {
        save_triangulated_surface(*impl_->xyz_surfaces[i],
                                  absl::StrCat("xyz_surface_to_insert_", i, ".qz_tsf3d"));
    }
}

std::tuple<BRep, ModelMappings> StratigraphicModelInserter::insert_and_build() const {
    // The modeler's work is one step: the progress shows its start and end.
    Progress progress{"Rebuilding the model"};
    BRepExplicitModeler modeler{impl_->model.bounding_box()};
    modeler.add_brep(impl_->model);
    for (const auto& surface : impl_->xyz_surfaces)
        modeler.add_triangulated_surface(*surface);
    return modeler.build();
}

index_t StratigraphicModelInserter::nb_xyz_surfaces() const {
    return static_cast<index_t>(impl_->xyz_surfaces.size());
}

const TriangulatedSurface<3>& StratigraphicModelInserter::xyz_surface(index_t index) const {
    return *impl_->xyz_surfaces.at(index);
}

}  // namespace lithra
