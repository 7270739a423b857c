#pragma once
// The thread context of a procedure.
//
// A procedure started from the menu runs in a window of its own on the GUI
// thread, not on an OS thread of its own; what makes it independent of the
// other windows is this object: it holds, per file the procedure uses, that
// procedure's record buffer and open state. The started window owns its
// context; windows that the procedure calls (forms, selection lists,
// dependent lists) share their caller's context.
//
// The file layer keeps its per-file state in slots: one object per key (the
// file's label, "KARTA"), created on first use and destroyed with the
// context, the slot created last first, so that files are closed in the
// reverse order of their first use.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace norvala::files {

class ThreadContext {
public:
    // procedure: the name of the procedure that started it ("Karta"), for
    // messages and traces.
    explicit ThreadContext(std::string procedure = {});
    ~ThreadContext();
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

    // A number no other context of this run has had.
    uint64_t id() const { return id_; }
    const std::string& procedure() const { return procedure_; }

    // The slot of key holding a T, created from args on first use. Asking
    // for a slot with another type than it was created with is a programming
    // error and throws std::logic_error.
    template <class T, class... Args>
    T& slot(std::string_view key, Args&&... args) {
        if (SlotBase* s = lookup(key)) return checked<T>(s, key);
        auto owned = std::make_unique<Slot<T>>(std::forward<Args>(args)...);
        T& ref = owned->value;
        insert(std::string(key), std::move(owned));
        return ref;
    }

    // The slot of key, or nullptr when it was never created.
    template <class T>
    T* find(std::string_view key) {
        SlotBase* s = lookup(key);
        return s ? &checked<T>(s, key) : nullptr;
    }

    bool has(std::string_view key) const;
    // Destroys the slot of key now (nothing when there is none).
    void release(std::string_view key);
    // The keys in the order their slots were created.
    std::vector<std::string> keys() const;
    std::size_t size() const { return slots_.size(); }

    // How many contexts exist at the moment (for the frame's tests and
    // diagnostics).
    static std::size_t liveCount();

    // Expires when the context is destroyed. An operation that continues
    // later (after a question's answer) holds this instead of the context,
    // and ends quietly when its procedure has gone meanwhile.
    std::weak_ptr<const void> lifetime() const { return alive_; }

private:
    struct SlotBase {
        virtual ~SlotBase() = default;
        virtual const std::type_info& type() const = 0;
    };
    template <class T>
    struct Slot final : SlotBase {
        template <class... Args>
        explicit Slot(Args&&... args) : value(std::forward<Args>(args)...) {}
        const std::type_info& type() const override { return typeid(T); }
        T value;
    };

    template <class T>
    static T& checked(SlotBase* s, std::string_view key) {
        if (s->type() != typeid(T))
            throw std::logic_error("thread context slot " + std::string(key) +
                                   " holds another type");
        return static_cast<Slot<T>*>(s)->value;
    }

    SlotBase* lookup(std::string_view key) const;
    void insert(std::string key, std::unique_ptr<SlotBase> slot);

    uint64_t id_;
    std::string procedure_;
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
    std::vector<std::pair<std::string, std::unique_ptr<SlotBase>>> slots_;
};

}  // namespace norvala::files
