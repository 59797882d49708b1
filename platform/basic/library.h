// library.h: a module of the platform, registered as a singleton and
// initialised once.
//
//   class MeshLibrary : public Library {
//   public:
//       static void initialize() { Library::register_and_initialize<MeshLibrary>("Mesh"); }
//   private:
//       void do_initialize() override { GeometryLibrary::initialize(); }
//   };
//
// call_initialize(name) runs do_initialize() exactly once per instance, even
// when several threads call it at once: the others wait until it is done. If
// do_initialize() throws, the library stays uninitialised and a later call
// tries again. Every first initialisation is appended, by name, to
// initialization_order(), which lets a client check the order modules came up.
#pragma once

#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include <absl/strings/string_view.h>

#include "platform/basic/singleton.h"

namespace lithra {

class Library : public Singleton {
public:
    ~Library() override;

    void call_initialize(absl::string_view name);
    bool is_initialized() const;

    // initialization_order lists the names of the libraries whose
    // do_initialize() completed, in completion order.
    static std::vector<std::string> initialization_order();

    // register_and_initialize creates and registers the LibraryType singleton
    // under Singleton::lock() if there is none yet, then calls
    // call_initialize(name) on it outside the lock.
    template <typename LibraryType>
    static LibraryType& register_and_initialize(absl::string_view name) {
        LibraryType* library = nullptr;
        {
            std::lock_guard<std::mutex> guard(Singleton::lock());
            library = dynamic_cast<LibraryType*>(Singleton::instance(typeid(LibraryType)));
            if (library == nullptr) {
                auto created = std::unique_ptr<LibraryType>(new LibraryType);
                library = created.get();
                Singleton::set_instance(typeid(LibraryType), std::move(created));
            }
        }
        library->call_initialize(name);
        return *library;
    }

protected:
    Library();

private:
    virtual void do_initialize() = 0;

    mutable std::mutex initialize_mutex_;
    bool initialized_{false};
};

}  // namespace lithra
