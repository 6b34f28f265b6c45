// One owner for every kind of handle: a move-only value that closes what it holds exactly once.
//
//   using UniqueFd = qbx::UniqueHandle<int, CloseFd, -1>;
//
// `Close` is a function object type called with the held value; `Invalid` is the value that
// means "nothing held" and is never passed to `Close` (nullptr for pointer handles, -1 for file
// descriptors). Standard library only, so any layer, the command-line tools included, can use it.
#pragma once

#include <utility>

namespace qbx {

template <typename T, typename Close, T Invalid = T{}>
class UniqueHandle {
public:
    static constexpr T kInvalid = Invalid;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(T value) noexcept : value_(value) {}
    ~UniqueHandle() { reset(); }

    UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    T get() const noexcept { return value_; }
    bool valid() const noexcept { return value_ != Invalid; }
    explicit operator bool() const noexcept { return valid(); }

    // Gives up ownership without closing: the caller closes the value now.
    [[nodiscard]] T release() noexcept { return std::exchange(value_, Invalid); }

    // Closes what is held (if anything) and takes `value` instead.
    void reset(T value = Invalid) noexcept {
        const T old = std::exchange(value_, value);
        if (old != Invalid) Close{}(old);
    }

    // For C functions that hand a new handle back through a pointer: closes what is held first.
    T* out() noexcept {
        reset();
        return &value_;
    }

private:
    T value_ = Invalid;
};

}  // namespace qbx
