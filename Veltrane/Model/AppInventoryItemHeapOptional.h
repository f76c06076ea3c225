#pragma once

// An optional value kept on the heap: a few large groups of an inventory item are rarely set, and
// an item is moved through many lists. Kept inline they would make every item (set or not) many
// kilobytes and every move a copy of them; out of line an unset group costs one pointer and a move
// is a pointer move. It reads like `std::optional`, and has its value semantics: a copy copies the
// value, equality compares values.

#include <compare>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "Veltrane/Support/Hashing.h"

namespace veltrane {

template <class T>
class HeapOptional {
public:
    using value_type = T;

    HeapOptional() = default;
    HeapOptional(std::nullopt_t) {} // NOLINT(google-explicit-constructor): reads like optional
    HeapOptional(const T& value)    // NOLINT(google-explicit-constructor)
        : value_(std::make_unique<T>(value)) {}
    HeapOptional(T&& value) // NOLINT(google-explicit-constructor)
        : value_(std::make_unique<T>(std::move(value))) {}
    HeapOptional(const std::optional<T>& value) // NOLINT(google-explicit-constructor)
        : value_(value ? std::make_unique<T>(*value) : nullptr) {}
    HeapOptional(std::optional<T>&& value) // NOLINT(google-explicit-constructor)
        : value_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}

    HeapOptional(const HeapOptional& other)
        : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    HeapOptional(HeapOptional&&) noexcept = default;
    HeapOptional& operator=(const HeapOptional& other) {
        if (this != &other) {
            assign(other.value_.get());
        }
        return *this;
    }
    HeapOptional& operator=(HeapOptional&&) noexcept = default;
    ~HeapOptional() = default;

    HeapOptional& operator=(std::nullopt_t) {
        value_.reset();
        return *this;
    }
    HeapOptional& operator=(const T& value) {
        assign(&value);
        return *this;
    }
    HeapOptional& operator=(T&& value) {
        if (value_) {
            *value_ = std::move(value);
        } else {
            value_ = std::make_unique<T>(std::move(value));
        }
        return *this;
    }
    HeapOptional& operator=(const std::optional<T>& value) {
        assign(value ? &*value : nullptr);
        return *this;
    }
    HeapOptional& operator=(std::optional<T>&& value) {
        if (!value) {
            value_.reset();
            return *this;
        }
        return *this = std::move(*value);
    }

    // A copy as a plain optional, for code that takes one.
    operator std::optional<T>() const { // NOLINT(google-explicit-constructor)
        return value_ ? std::optional<T>(*value_) : std::nullopt;
    }
    [[nodiscard]] std::optional<T> optional() const { return *this; }

    [[nodiscard]] bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return value_ != nullptr; }

    [[nodiscard]] const T& operator*() const& { return *value_; }
    [[nodiscard]] T& operator*() & { return *value_; }
    [[nodiscard]] T&& operator*() && { return std::move(*value_); }
    [[nodiscard]] const T* operator->() const { return value_.get(); }
    [[nodiscard]] T* operator->() { return value_.get(); }

    [[nodiscard]] const T& value() const& {
        if (!value_) {
            throw std::bad_optional_access();
        }
        return *value_;
    }
    [[nodiscard]] T& value() & {
        if (!value_) {
            throw std::bad_optional_access();
        }
        return *value_;
    }
    template <class U>
    [[nodiscard]] T value_or(U&& fallback) const {
        return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
    }

    template <class... Arguments>
    T& emplace(Arguments&&... arguments) {
        value_ = std::make_unique<T>(std::forward<Arguments>(arguments)...);
        return *value_;
    }
    void reset() { value_.reset(); }

    friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
        if (!a.value_ || !b.value_) {
            return !a.value_ && !b.value_;
        }
        return a.value_ == b.value_ || *a.value_ == *b.value_;
    }
    friend bool operator==(const HeapOptional& a, std::nullopt_t) { return !a.value_; }
    friend bool operator==(const HeapOptional& a, const std::optional<T>& b) {
        if (!a.value_ || !b) {
            return !a.value_ && !b;
        }
        return *a.value_ == *b;
    }
    friend bool operator==(const HeapOptional& a, const T& b) { return a.value_ && *a.value_ == b; }

private:
    void assign(const T* value) {
        if (value == nullptr) {
            value_.reset();
        } else if (value_) {
            *value_ = *value;
        } else {
            value_ = std::make_unique<T>(*value);
        }
    }

    std::unique_ptr<T> value_;
};

} // namespace veltrane

// Hashes as the plain optional of the same value does, without copying the value.
template <class T>
struct std::hash<veltrane::HeapOptional<T>> {
    std::size_t operator()(const veltrane::HeapOptional<T>& value) const {
        return value ? veltrane::hashValue(*value) * 31 + 1
                     : veltrane::hashValue(std::optional<T>());
    }
};
