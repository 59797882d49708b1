// The compiled part of the Python package `lithra`: the models, the library's
// errors as lithra.Error, the logger's level and the progress callback.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>

#include "implicitation/core/implicit_implicitation_library.h"
#include "insertion/implicit_insertion_library.h"
#include "platform/basic/logger.h"
#include "platform/basic/progress.h"
#include "platform/basic/quarzel_exception.h"
#include "python/src/bindings.h"

namespace py = pybind11;

PYBIND11_MODULE(_lithra, module) {
    using namespace lithra;
    module.doc() = "Implicit modelling of geological layers (compiled part).";
    ImplicitImplicitationLibrary::initialize();
    ImplicitInsertionLibrary::initialize();

    py::register_exception<QuarzelException>(module, "Error", PyExc_RuntimeError);

    module.def(
        "set_progress_callback",
        [](py::object callback) {
            if (callback.is_none()) {
                Progress::set_callback({});
                return;
            }
            // Work runs with the interpreter released and may report from
            // any thread: take it back for the call, and turn a Python error
            // into a C++ one, which removes the callback.
            auto shared = std::make_shared<py::object>(std::move(callback));
            Progress::set_callback([shared](absl::string_view task, double fraction) {
                py::gil_scoped_acquire acquire;
                try {
                    (*shared)(std::string(task), fraction);
                } catch (py::error_already_set& exception) {
                    throw std::runtime_error(exception.what());
                }
            });
        },
        py::arg("callback"),
        "Calls callback(task, fraction) as long operations progress (fraction 0 at "
        "the start, 1 at the end, at most ten calls a second); None removes it.");

    module.def(
        "set_log_level",
        [](const std::string& level) {
            const std::pair<const char*, Logger::Level> levels[] = {
                {"debug", Logger::Level::debug}, {"info", Logger::Level::info},
                {"warn", Logger::Level::warn},   {"error", Logger::Level::error},
                {"off", Logger::Level::off}};
            for (const auto& entry : levels) {
                if (level == entry.first) {
                    Logger::set_level(entry.second);
                    return;
                }
            }
            throw QuarzelException("[lithra.set_log_level] Unknown level \"", level,
                                   "\": use debug, info, warn, error or off.");
        },
        py::arg("level"), "Sets the lowest level of the log lines written to stderr.");

    python::bind_cross_section(module);
    python::bind_structural_model(module);
}
