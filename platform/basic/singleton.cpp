/*
 * Keeps every registered object in one map from type to owning pointer. The map and its mutex are
 * allocated once and never destroyed, and neither instance nor set_instance takes the lock itself.
 */
#include "platform/basic/singleton.h"

#include <absl/container/flat_hash_map.h>

namespace lithra {
namespace {

using Registry = absl::flat_hash_map<std::type_index, std::unique_ptr<Singleton>>;

// Leaked on purpose: singletons may be used by other statics during exit.
Registry& registry() {
    static auto* singletons = new Registry;
    return *singletons;
}

}  // namespace

Singleton::~Singleton() = default;

std::mutex& Singleton::lock() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

Singleton* Singleton::instance(const std::type_index& type) {
    auto& singletons = registry();
    auto found = singletons.find(type);
    return found == singletons.end() ? nullptr : found->second.get();
}

void Singleton::set_instance(const std::type_index& type,
                             std::unique_ptr<Singleton> instance) {
    // The assignment destroys any object registered earlier for type.
    registry()[type] = std::move(instance);
}

}  // namespace lithra
