#include "platform/files/thread_context.h"

#include <atomic>

namespace norvala::files {

namespace {
std::atomic<uint64_t> gNextId{1};
std::atomic<std::size_t> gLive{0};
}  // namespace

ThreadContext::ThreadContext(std::string procedure)
    : id_(gNextId.fetch_add(1)), procedure_(std::move(procedure)) {
    gLive.fetch_add(1);
}

ThreadContext::~ThreadContext() {
    // Operations waiting for an answer end quietly from here on.
    alive_.reset();
    // Newest first: a file opened later may depend on one opened earlier.
    while (!slots_.empty()) {
        std::unique_ptr<SlotBase> doomed = std::move(slots_.back().second);
        slots_.pop_back();
    }
    gLive.fetch_sub(1);
}

std::size_t ThreadContext::liveCount() { return gLive.load(); }

ThreadContext::SlotBase* ThreadContext::lookup(std::string_view key) const {
    for (const auto& [k, s] : slots_)
        if (k == key) return s.get();
    return nullptr;
}

void ThreadContext::insert(std::string key, std::unique_ptr<SlotBase> slot) {
    slots_.emplace_back(std::move(key), std::move(slot));
}

bool ThreadContext::has(std::string_view key) const { return lookup(key) != nullptr; }

void ThreadContext::release(std::string_view key) {
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
        if (it->first == key) {
            // Take the slot out first, so that its destructor sees a
            // consistent context.
            std::unique_ptr<SlotBase> doomed = std::move(it->second);
            slots_.erase(it);
            return;
        }
    }
}

std::vector<std::string> ThreadContext::keys() const {
    std::vector<std::string> out;
    out.reserve(slots_.size());
    for (const auto& [k, s] : slots_) out.push_back(k);
    return out;
}

}  // namespace norvala::files
