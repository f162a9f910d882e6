#pragma once
// RAII for GLib's C types. A GObject reference is only ever made through a
// named function that says what happens to the reference it is given.

#include <glib-object.h>

#include <memory>
#include <utility>

namespace glyphmark {

template <class T>
class Ref {
 public:
  Ref() = default;

  // Takes over a reference the caller owns (a transfer-full return value).
  static Ref take(T* object) { return Ref(object); }
  // Adds a reference of our own; the caller keeps its own.
  static Ref add(T* object) {
    if (object) g_object_ref(object);
    return Ref(object);
  }
  // Sinks a floating reference (a new GtkWidget), or adds one if not floating.
  static Ref sink(T* object) {
    if (object) g_object_ref_sink(object);
    return Ref(object);
  }

  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    Ref(std::move(other)).swap(*this);
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (object_) g_object_unref(object_);
  }

  // A second holder of the same object, with a reference of its own.
  Ref clone() const { return add(object_); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // The object as another type of its class hierarchy (GtkButton as GtkWidget).
  template <class U>
  U* as() const {
    return reinterpret_cast<U*>(object_);
  }
  void swap(Ref& other) noexcept { std::swap(object_, other.object_); }

 private:
  explicit Ref(T* object) : object_(object) {}
  T* object_ = nullptr;
};

template <class T>
Ref<T> take_ref(T* object) {
  return Ref<T>::take(object);
}
template <class T>
Ref<T> add_ref(T* object) {
  return Ref<T>::add(object);
}
template <class T>
Ref<T> sink_ref(T* object) {
  return Ref<T>::sink(object);
}

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GKeyFileDeleter {
  void operator()(GKeyFile* k) const { g_key_file_unref(k); }
};

using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GKeyFilePtr = std::unique_ptr<GKeyFile, GKeyFileDeleter>;

}  // namespace glyphmark
