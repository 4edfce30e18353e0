#pragma once
// RAII holders for GObject references and GLib signal connections.

#include <utility>

#include <glib-object.h>

namespace brisel::webview::gtk {

/// Owns one reference to a GObject.
template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    /// Takes over a reference the caller owns (a "transfer full" result).
    static GObjectPtr adopt(T* object) { return GObjectPtr{object}; }
    /// Adds a reference of its own.
    static GObjectPtr retain(T* object) {
        if (object != nullptr) {
            g_object_ref(object);
        }
        return GObjectPtr{object};
    }
    GObjectPtr(GObjectPtr&& other) noexcept : m_object{std::exchange(other.m_object, nullptr)} {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() { reset(); }

    void reset() {
        if (auto* object = std::exchange(m_object, nullptr)) {
            g_object_unref(object);
        }
    }
    /// Gives the reference up without dropping it.
    [[nodiscard]] T* release() { return std::exchange(m_object, nullptr); }
    [[nodiscard]] T* get() const { return m_object; }
    [[nodiscard]] explicit operator bool() const { return m_object != nullptr; }

private:
    explicit GObjectPtr(T* object) : m_object{object} {}
    T* m_object{nullptr};
};

/// A signal handler connected for this holder's lifetime.
class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, gulong id) : m_instance{instance}, m_id{id} {}
    SignalConnection(SignalConnection&& other) noexcept
        : m_instance{std::exchange(other.m_instance, nullptr)}, m_id{std::exchange(other.m_id, 0)} {}
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            m_instance = std::exchange(other.m_instance, nullptr);
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    ~SignalConnection() { disconnect(); }

    void disconnect() {
        if (m_instance != nullptr && m_id != 0 && g_signal_handler_is_connected(m_instance, m_id)) {
            g_signal_handler_disconnect(m_instance, m_id);
        }
        m_instance = nullptr;
        m_id = 0;
    }

private:
    gpointer m_instance{nullptr};
    gulong m_id{0};
};

} // namespace brisel::webview::gtk
