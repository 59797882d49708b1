#include <iostream>

#include "platform/mesh/mesh_library.h"

int main() {
    lithra::QuarzelMeshLibrary::initialize();
    std::cout << "lithra demo\n";
    return 0;
}
