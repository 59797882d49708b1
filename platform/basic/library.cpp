#include "platform/basic/library.h"

namespace lithra {
namespace {

struct InitializationRecord {
    std::mutex mutex;
    std::vector<std::string> names;
};

InitializationRecord& record() {
    static auto* initialization_record = new InitializationRecord;
    return *initialization_record;
}

}  // namespace

Library::Library() = default;
Library::~Library() = default;

void Library::call_initialize(absl::string_view name) {
    // A plain mutex rather than std::call_once: do_initialize() of one module
    // initialises other modules, and a failed attempt must be retryable.
    std::lock_guard<std::mutex> guard(initialize_mutex_);
    if (initialized_) {
        return;
    }
    do_initialize();
    initialized_ = true;
    auto& initialized = record();
    std::lock_guard<std::mutex> record_guard(initialized.mutex);
    initialized.names.emplace_back(name);
}

bool Library::is_initialized() const {
    std::lock_guard<std::mutex> guard(initialize_mutex_);
    return initialized_;
}

std::vector<std::string> Library::initialization_order() {
    auto& initialized = record();
    std::lock_guard<std::mutex> guard(initialized.mutex);
    return initialized.names;
}

}  // namespace lithra
