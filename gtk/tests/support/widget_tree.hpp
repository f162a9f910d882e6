#pragma once
// Reading back a built widget tree: children in order, packing properties,
// margins and the texts that widgets show.

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace glyphmark::testing {

// The container's children in order; the container keeps them alive.
std::vector<GtkWidget*> children_of(GtkWidget* container);

// A packing property of `child` in `parent` ("resize", "pack-type", ...).
template <class T>
T child_property(GtkWidget* parent, GtkWidget* child, const char* name) {
  T value{};
  gtk_container_child_get(GTK_CONTAINER(parent), child, name, &value, nullptr);
  return value;
}

struct Margins {
  int top, end, bottom, start;
  bool operator==(const Margins&) const = default;
};
Margins margins_of(GtkWidget* widget);

// The texts of a combo box's entries, read from its model, in order.
std::vector<std::string> combo_entries(GtkComboBox* combo);

// The type name of a widget ("GtkLabel"), for readable tree checks.
std::string type_of(GtkWidget* widget);

}  // namespace glyphmark::testing
