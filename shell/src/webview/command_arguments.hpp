#pragma once
// Reading a page command's named arguments, for the framework's service commands and the program's own
// alike. Every read gives the value or, for a missing or mistyped argument, the page's invalid-arguments
// message: a handler returns at its first bad argument, and the one place that answers the call turns the
// failure into the page's rejection. Header-only, as the vocabulary it reads: the program's commands are
// built and tested without the framework.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/bounded_json.hpp"
#include "base/result.hpp"
#include "webview/invocation.hpp"

namespace brisel::webview {

class CommandArguments {
public:
    /// Reads the arguments of `invocation`, which must outlive this reader; a byte array read is moved out.
    explicit CommandArguments(Invocation& invocation) : m_invocation{invocation} {}

    /// The argument `name` of `object` (the call's arguments, or a value inside them) as a `T`; null counts as
    /// missing. `kind` names the type the message asks for ("a string").
    template <class T>
    [[nodiscard]] Result<T> required_in(const nlohmann::json& object, const char* name, const char* kind) const {
        const auto found = object.find(name);
        if (found == object.end() || found->is_null()) {
            return invalid(std::string{"missing argument `"} + name + "`");
        }
        try {
            return found->get<T>();
        } catch (const nlohmann::json::exception&) {
            return invalid(std::string{"argument `"} + name + "` must be " + kind);
        }
    }

    /// As `required_in`, but a missing or null argument is nothing rather than a failure.
    template <class T>
    [[nodiscard]] Result<std::optional<T>> optional_in(const nlohmann::json& object, const char* name,
                                                       const char* kind) const {
        const auto found = object.find(name);
        if (found == object.end() || found->is_null()) {
            return std::optional<T>{};
        }
        auto value = required_in<T>(object, name, kind);
        if (!value.ok()) {
            return value.failure();
        }
        return std::optional<T>{std::move(value.value())};
    }

    template <class T>
    [[nodiscard]] Result<T> required(const char* name, const char* kind) const {
        return required_in<T>(m_invocation.args, name, kind);
    }
    template <class T>
    [[nodiscard]] Result<std::optional<T>> optional(const char* name, const char* kind) const {
        return optional_in<T>(m_invocation.args, name, kind);
    }
    [[nodiscard]] Result<std::string> string(const char* name) const { return required<std::string>(name, "a string"); }

    /// A byte array: the raw body when it crossed under this name, else a JSON array of whole numbers 0 to 255.
    [[nodiscard]] Result<Bytes> bytes(const char* name);

    /// A resource id: a whole number within 32 bits. A negative, fractional or larger number is refused rather
    /// than wrapped onto another resource.
    [[nodiscard]] Result<std::uint32_t> resource_id(const char* name) const;

    /// A byte count: a whole number, never negative.
    [[nodiscard]] Result<std::uint64_t> byte_count(const char* name) const;

    /// Whether the call has the argument `name`; null counts as missing.
    [[nodiscard]] bool has(const char* name) const {
        const auto found = m_invocation.args.find(name);
        return found != m_invocation.args.end() && !found->is_null();
    }

    /// The failure of a bad argument of this call, in the page's words; `detail` says what is wrong.
    [[nodiscard]] Failure invalid(std::string_view detail) const;

private:
    Invocation& m_invocation;
};

inline Result<Bytes> CommandArguments::bytes(const char* name) {
    if (m_invocation.binary_arg && m_invocation.binary_arg->first == name) {
        return std::move(m_invocation.binary_arg->second);
    }
    const auto found = m_invocation.args.find(name);
    if (found == m_invocation.args.end() || found->is_null()) {
        return invalid(std::string{"missing argument `"} + name + "`");
    }
    const Failure not_bytes = invalid(std::string{"argument `"} + name + "` must be an array of integers 0 to 255");
    if (!found->is_array()) {
        return not_bytes;
    }
    Bytes bytes;
    bytes.reserve(found->size());
    for (const auto& element : *found) {
        // A fraction is no byte, even one that rounds to a whole number.
        const auto value = element.is_number_integer() ? non_negative_integer(element) : std::nullopt;
        if (!value || *value > std::numeric_limits<std::uint8_t>::max()) {
            return not_bytes;
        }
        bytes.push_back(static_cast<std::uint8_t>(*value));
    }
    return bytes;
}

inline Result<std::uint32_t> CommandArguments::resource_id(const char* name) const {
    const auto found = m_invocation.args.find(name);
    if (found == m_invocation.args.end() || found->is_null()) {
        return invalid(std::string{"missing argument `"} + name + "`");
    }
    const auto value = non_negative_integer(*found);
    if (!value || *value > std::numeric_limits<std::uint32_t>::max()) {
        return invalid(std::string{"argument `"} + name + "` must be a resource id");
    }
    return static_cast<std::uint32_t>(*value);
}

inline Result<std::uint64_t> CommandArguments::byte_count(const char* name) const {
    const auto found = m_invocation.args.find(name);
    if (found == m_invocation.args.end() || found->is_null()) {
        return invalid(std::string{"missing argument `"} + name + "`");
    }
    const auto value = non_negative_integer(*found);
    if (!value) {
        return invalid(std::string{"argument `"} + name + "` must be a byte count");
    }
    return *value;
}

inline Failure CommandArguments::invalid(std::string_view detail) const {
    return Failure{messages::invalid_arguments(m_invocation.command, detail)};
}

} // namespace brisel::webview
