#pragma once
// A job of the replacement worker: a callable without arguments that owns what it captured. Captures up to
// kInlineBytes are held in place, so queueing a load allocates nothing on the GS thread and the worker frees
// nothing of the GS thread's; larger ones (a dump's buffer and path may be) go to the heap.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

class GSTextureReplacementJob {
public:
    static constexpr size_t kInlineBytes = 96;

    GSTextureReplacementJob() = default;
    GSTextureReplacementJob(std::nullptr_t) {}
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, GSTextureReplacementJob> &&
                                                      !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
    GSTextureReplacementJob(F&& f) {
        using Fn = std::decay_t<F>;
        if constexpr (kHeldInPlace<Fn>) new (m_storage) Fn(std::forward<F>(f));
        else *reinterpret_cast<Fn**>(m_storage) = new Fn(std::forward<F>(f));
        m_ops = &kOps<Fn>;
    }
    GSTextureReplacementJob(GSTextureReplacementJob&& o) noexcept { TakeFrom(o); }
    GSTextureReplacementJob& operator=(GSTextureReplacementJob&& o) noexcept {
        if (this != &o) {
            Reset();
            TakeFrom(o);
        }
        return *this;
    }
    GSTextureReplacementJob& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }
    GSTextureReplacementJob(const GSTextureReplacementJob&) = delete;
    GSTextureReplacementJob& operator=(const GSTextureReplacementJob&) = delete;
    ~GSTextureReplacementJob() { Reset(); }

    explicit operator bool() const { return m_ops != nullptr; }
    void operator()() { m_ops->call(m_storage); }

private:
    struct Ops {
        void (*call)(void*);
        // Moves the held callable from the second storage into the first and ends the second's.
        void (*move)(void*, void*);
        void (*destroy)(void*);
    };
    template <typename Fn>
    static constexpr bool kHeldInPlace = sizeof(Fn) <= kInlineBytes && alignof(Fn) <= alignof(std::max_align_t) &&
                                         std::is_nothrow_move_constructible_v<Fn>;
    template <typename Fn>
    static Fn* Held(void* storage) {
        if constexpr (kHeldInPlace<Fn>) return std::launder(reinterpret_cast<Fn*>(storage));
        else return *reinterpret_cast<Fn**>(storage);
    }
    template <typename Fn>
    static constexpr Ops kOps{
        [](void* s) { (*Held<Fn>(s))(); },
        [](void* to, void* from) {
            if constexpr (kHeldInPlace<Fn>) {
                new (to) Fn(std::move(*Held<Fn>(from)));
                Held<Fn>(from)->~Fn();
            } else {
                *reinterpret_cast<Fn**>(to) = Held<Fn>(from);
            }
        },
        [](void* s) {
            if constexpr (kHeldInPlace<Fn>) Held<Fn>(s)->~Fn();
            else delete Held<Fn>(s);
        },
    };

    void TakeFrom(GSTextureReplacementJob& o) noexcept {
        if (!o.m_ops) return;
        o.m_ops->move(m_storage, o.m_storage);
        m_ops = o.m_ops;
        o.m_ops = nullptr;
    }
    void Reset() {
        if (!m_ops) return;
        const Ops* ops = m_ops;
        m_ops = nullptr;
        ops->destroy(m_storage);
    }

    alignas(std::max_align_t) unsigned char m_storage[kInlineBytes];
    const Ops* m_ops = nullptr;
};
