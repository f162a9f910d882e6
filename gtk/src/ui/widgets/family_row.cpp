/*
 * Registers two GObject types at run time, a list box row and its accessible, with one virtual
 * function replaced between them. The first call for a row registers the row type, whose class
 * function registers the accessible type and ties it to the row. From then on a request for the
 * name goes through GTK's own answer first and the label's text second.
 */
#include "ui/widgets/family_row.hpp"

#include <gtk/gtk-a11y.h>

#include "gtk_glue.hpp"

namespace glyphmark {

namespace {

// A type of GTK's own, changed by nothing but its class function.
GType subtype(GType parent, const char* name, GClassInitFunc class_init) {
  GTypeQuery query;
  g_type_query(parent, &query);
  return g_type_register_static_simple(parent, name, query.class_size, class_init,
                                       query.instance_size, nullptr, GTypeFlags{});
}

// A name set on the row's accessible comes first, as in GTK's own rows.
const gchar* row_name(AtkObject* accessible) noexcept {
  // The parent's class, not the object's own: there get_name is this very function, and calling it
  // would recurse without end.
  const auto* gtk_class =
      static_cast<AtkObjectClass*>(g_type_class_peek(gtk_list_box_row_accessible_get_type()));
  if (const gchar* set = gtk_class->get_name(accessible)) return set;
  GtkWidget* row = gtk_accessible_get_widget(as<GtkAccessible>(accessible));
  // A destroyed widget leaves its accessible with none, hence the null check.
  GtkWidget* label = row ? gtk_bin_get_child(as<GtkBin>(row)) : nullptr;
  return label && GTK_IS_LABEL(label) ? gtk_label_get_text(as<GtkLabel>(label)) : nullptr;
}

void row_accessible_init(gpointer klass, gpointer) noexcept {
  static_cast<AtkObjectClass*>(klass)->get_name = row_name;
}

void row_init(gpointer klass, gpointer) noexcept {
  static const GType accessible = subtype(gtk_list_box_row_accessible_get_type(),
                                          "GlyphmarkFamilyRowAccessible", row_accessible_init);
  gtk_widget_class_set_accessible_type(static_cast<GtkWidgetClass*>(klass), accessible);
}

}  // namespace

GtkWidget* new_family_row() {
  static const GType type = subtype(GTK_TYPE_LIST_BOX_ROW, "GlyphmarkFamilyRow", row_init);
  return as<GtkWidget>(g_object_new(type, nullptr));
}

}  // namespace glyphmark
