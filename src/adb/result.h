#pragma once
// A value or an error message. The ADB layer reports every failure this way; callers
// mostly test ok() and keep the message for diagnostics.
#include <string>
#include <utility>
#include <variant>

namespace adb {

struct Error {
    std::string message;
};

struct Unit {};

template <typename T>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(v_); }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<T>(v_); }
    const T& value() const& { return std::get<T>(v_); }
    T&& value() && { return std::get<T>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    // On a temporary, hands the value over (move-only values such as a writer work, and a
    // range-for over *client.listDevices() does not dangle).
    T operator*() && { return std::get<T>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // The error text; empty when the result holds a value.
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<Error>(v_).message;
    }

private:
    std::variant<T, Error> v_;
};

using Status = Result<Unit>;

inline Status okStatus() { return Unit{}; }

}  // namespace adb
