#pragma once
// RAII for GLib's C types. A GObject reference is only ever made through a
// function that says what happens to the reference it is given: take_ref,
// add_ref or sink_ref.

#include <glib-object.h>

#include <utility>

#include "base/freeable_ptr.hpp"

namespace glyphmark {

// The GType of a C instance type, for checked casts: each specialisation has
// `static GType get()`. They sit beside the toolkit's headers (gtk_glue.hpp),
// so that a cast to a type nobody described fails to compile.
template <class T>
struct GTypeOf;

template <GType (*Get)()>
struct GTypeFrom {
  static GType get() { return Get(); }
};

// The object as another type of its class hierarchy (GtkButton as GtkWidget),
// checked as GTK's cast macros check: a wrong type is reported as an invalid
// cast.
template <class U, class T>
U* as(T* object) {
  auto* instance = reinterpret_cast<GTypeInstance*>(object);
  return reinterpret_cast<U*>(g_type_check_instance_cast(instance, GTypeOf<U>::get()));
}

template <class T>
class Ref;
template <class T>
Ref<T> take_ref(T* object);
template <class T>
Ref<T> add_ref(T* object);
template <class T>
Ref<T> sink_ref(T* object);

template <class T>
class Ref {
 public:
  Ref() = default;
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

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  template <class U>
  U* as() const {
    return glyphmark::as<U>(object_);
  }

  void swap(Ref& other) noexcept { std::swap(object_, other.object_); }

 private:
  explicit Ref(T* object) : object_(object) {}
  friend Ref take_ref<T>(T*);
  friend Ref add_ref<T>(T*);
  friend Ref sink_ref<T>(T*);

  T* object_ = nullptr;
};

// Takes over a reference the caller owns (a transfer-full return value).
template <class T>
Ref<T> take_ref(T* object) {
  return Ref<T>(object);
}

// Adds a reference of our own; the caller keeps its own.
template <class T>
Ref<T> add_ref(T* object) {
  if (object) g_object_ref(object);
  return Ref<T>(object);
}

// Sinks a floating reference (a new GtkWidget), or adds one if not floating.
template <class T>
Ref<T> sink_ref(T* object) {
  if (object) g_object_ref_sink(object);
  return Ref<T>(object);
}

// Receives an error from a GLib call, which is given this holder where it
// wants a GError**, and frees it.
class GErrorHolder {
 public:
  GErrorHolder() = default;
  GErrorHolder(const GErrorHolder&) = delete;
  GErrorHolder& operator=(const GErrorHolder&) = delete;
  ~GErrorHolder() { g_clear_error(&error_); }

  // GLib wants an empty slot, so an earlier error is dropped first.
  operator GError**() noexcept {
    g_clear_error(&error_);
    return &error_;
  }

  const GError* get() const { return error_; }
  bool matches(GQuark domain, int code) const { return g_error_matches(error_, domain, code); }
  const GError* operator->() const { return error_; }
  const GError& operator*() const { return *error_; }
  explicit operator bool() const { return error_ != nullptr; }

 private:
  GError* error_ = nullptr;
};

using GCharPtr = FreeablePtr<gchar, g_free>;
using GKeyFilePtr = FreeablePtr<GKeyFile, g_key_file_unref>;
using GSourcePtr = FreeablePtr<GSource, g_source_unref>;
using GMainContextPtr = FreeablePtr<GMainContext, g_main_context_unref>;

}  // namespace glyphmark
