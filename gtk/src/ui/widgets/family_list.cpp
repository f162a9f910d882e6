#include "ui/widgets/family_list.hpp"

#include "gtk_glue.hpp"

namespace glyphmark {

namespace {

struct FamilyList {
  GtkListBox parent;
  // While the list draws: the area drawn, in the list's coordinates, whose
  // top lies in a shown row. GtkContainer draws its children through
  // forall, which then visits only the rows that reach into it.
  bool drawing;
  GdkRectangle clip;
};

FamilyList* family_list(gpointer widget) {
  return static_cast<FamilyList*>(widget);
}

GtkWidgetClass* widget_parent = nullptr;
GtkContainerClass* container_parent = nullptr;

gboolean draw(GtkWidget* widget, cairo_t* cr) noexcept {
  FamilyList* self = family_list(widget);
  // Without a row at the top of the clip (the clip above the first row, no
  // row shown) GTK's own walk draws whatever there is.
  self->drawing = gdk_cairo_get_clip_rectangle(cr, &self->clip) &&
                  gtk_list_box_get_row_at_y(as<GtkListBox>(widget), self->clip.y);
  const gboolean stop = widget_parent->draw(widget, cr);
  self->drawing = false;
  return stop;
}

// The rows from the one at the clip's top to the last that begins above its
// bottom; hidden rows are passed over, as GTK's draw passes over them.
void rows_in_clip(FamilyList* self, GtkCallback callback, gpointer data) {
  GtkListBox* list = &self->parent;
  const int bottom = self->clip.y + self->clip.height;
  GtkListBoxRow* row = gtk_list_box_get_row_at_y(list, self->clip.y);
  for (int index = row ? gtk_list_box_row_get_index(row) : 0; row;
       row = gtk_list_box_get_row_at_index(list, ++index)) {
    GtkWidget* widget = as<GtkWidget>(row);
    if (!gtk_widget_get_visible(widget)) continue;
    GtkAllocation clip;
    gtk_widget_get_clip(widget, &clip);
    if (clip.y >= bottom) break;
    callback(widget, data);
  }
}

void forall(GtkContainer* container, gboolean include_internals, GtkCallback callback,
            gpointer data) noexcept {
  FamilyList* self = family_list(container);
  if (self->drawing)
    rows_in_clip(self, callback, data);
  else
    container_parent->forall(container, include_internals, callback, data);
}

void list_init(gpointer klass, gpointer) noexcept {
  widget_parent = static_cast<GtkWidgetClass*>(g_type_class_peek_parent(klass));
  container_parent = static_cast<GtkContainerClass*>(g_type_class_peek_parent(klass));
  static_cast<GtkWidgetClass*>(klass)->draw = draw;
  static_cast<GtkContainerClass*>(klass)->forall = forall;
}

GType family_list_type() {
  static const GType type = g_type_register_static_simple(
      GTK_TYPE_LIST_BOX, "GlyphmarkFamilyList", sizeof(GtkListBoxClass), list_init,
      sizeof(FamilyList), nullptr, GTypeFlags{});
  return type;
}

}  // namespace

GtkWidget* new_family_list() {
  return as<GtkWidget>(g_object_new(family_list_type(), nullptr));
}

}  // namespace glyphmark
