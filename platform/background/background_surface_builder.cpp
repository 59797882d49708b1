/*
 * Hands the one surface to both arguments of MacroInfoBuilder2D, which records macro information
 * on it.
 */
#include "platform/background/background_surface_builder.h"

namespace lithra {

BackgroundSurfaceBuilder::BackgroundSurfaceBuilder(detail::BackgroundSurface& surface)
    : MacroInfoBuilder2D(surface, surface) {}

}  // namespace lithra
