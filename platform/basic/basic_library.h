// basic_library.h: initialisation of the basic module (logger, uuid,
// attributes, singletons).
#pragma once

#include "platform/basic/library.h"

namespace lithra {

class QuarzelBasicLibrary : public Library {
public:
    static void initialize();

private:
    void do_initialize() override;
};

}  // namespace lithra
