// singleton.h: process-wide registry of objects, one per type.
//
//   std::lock_guard<std::mutex> guard(Singleton::lock());
//   auto* library = dynamic_cast<MyLibrary*>(Singleton::instance(typeid(MyLibrary)));
//   if (!library) { Singleton::set_instance(typeid(MyLibrary), std::make_unique<MyLibrary>()); }
//
// The registry owns what it holds until the process exits. instance() and
// set_instance() expect the caller to hold lock(); the registry does not lock
// by itself, so that look-up and creation form one critical section.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>

namespace lithra {

class Singleton {
public:
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;
    virtual ~Singleton();

    // lock is the mutex that guards the registry.
    static std::mutex& lock();
    // instance is the object registered for type, or nullptr.
    static Singleton* instance(const std::type_index& type);
    // set_instance registers instance for type; the registry takes ownership.
    // Registering a second instance for the same type replaces the first.
    static void set_instance(const std::type_index& type, std::unique_ptr<Singleton> instance);

protected:
    Singleton() = default;
};

}  // namespace lithra
