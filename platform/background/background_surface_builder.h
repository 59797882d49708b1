// background_surface_builder.h: the builder of a background surface's macro
// information.
//
//   detail::BackgroundSurface surface{std::move(*converted)};
//   BackgroundSurfaceBuilder builder{surface};
//   for (local_index_t q = 0; q < 4; ++q) builder.add_macro_vertex_info(corners_id, q,
//   q); builder.add_macro_edge_info(sides_id, 0,
//   {{*surface.edges().edge_from_vertices({0, 1})}});
//
// Geometry changes go through BackgroundSurfaceInserter; this builder only
// attaches records (macro_info_builder.h says what each call checks).
#pragma once

#include "platform/background/background_surface.h"
#include "platform/background/macro_info_builder.h"

namespace lithra {

class BackgroundSurfaceBuilder : public MacroInfoBuilder2D {
public:
    // The surface must outlive the builder and not change meanwhile except
    // through it.
    explicit BackgroundSurfaceBuilder(detail::BackgroundSurface& surface);
};

}  // namespace lithra
