// geometry_library.h: initialisation of the geometry module (points, boxes,
// exact predicates, nearest-neighbour search).
#pragma once

#include "platform/basic/library.h"

namespace lithra {

class QuarzelGeometryLibrary : public Library {
public:
    static void initialize();

private:
    void do_initialize() override;
};

}  // namespace lithra
