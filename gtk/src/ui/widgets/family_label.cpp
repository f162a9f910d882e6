#include "ui/widgets/family_label.hpp"

#include <new>

#include "gtk_glue.hpp"

namespace glyphmark {

namespace {

// What of a label's style decides its size, and the states that chose the
// style: the label's own and its row's (selected, hovered, focused). Letter
// spacing, text decoration and font features cannot be read through GTK 3's
// style context; a theme changes those, when at all, with the font and not
// between the states of one row, so only a change of state is taken as one
// that may have changed colours alone. A new theme, font or text scale
// changes no state and goes GTK's way.
struct Look {
  PangoFontDescription* font = nullptr;
  GtkBorder padding{}, border{}, margin{};
  int min_width = 0, min_height = 0;
  double opacity = 1;
  GtkStateFlags state = GTK_STATE_FLAG_NORMAL;
  GtkStateFlags row_state = GTK_STATE_FLAG_NORMAL;
};

int int_property(GtkStyleContext* context, GtkStateFlags state, const char* name) {
  GValue value = G_VALUE_INIT;
  gtk_style_context_get_property(context, name, state, &value);
  const int result = g_value_get_int(&value);
  g_value_unset(&value);
  return result;
}

Look look_of(GtkWidget* widget) {
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  Look look;
  look.state = gtk_style_context_get_state(context);
  if (GtkWidget* row = gtk_widget_get_parent(widget))
    look.row_state = gtk_widget_get_state_flags(row);
  gtk_style_context_get(context, look.state, "font", &look.font, "opacity", &look.opacity, nullptr);
  gtk_style_context_get_padding(context, look.state, &look.padding);
  gtk_style_context_get_border(context, look.state, &look.border);
  gtk_style_context_get_margin(context, look.state, &look.margin);
  look.min_width = int_property(context, look.state, "min-width");
  look.min_height = int_property(context, look.state, "min-height");
  return look;
}

bool same_border(const GtkBorder& a, const GtkBorder& b) {
  return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
}

// The same size from another state.
bool only_state_differs(const Look& before, const Look& now) {
  const bool state_differs = before.state != now.state || before.row_state != now.row_state;
  return before.font && now.font && state_differs &&
         pango_font_description_equal(before.font, now.font) &&
         same_border(before.padding, now.padding) && same_border(before.border, now.border) &&
         same_border(before.margin, now.margin) && before.min_width == now.min_width &&
         before.min_height == now.min_height && before.opacity == now.opacity;
}

struct FamilyLabel {
  GtkLabel parent;
  Look look;  // as of the last style update
};

GtkWidgetClass* parent_class = nullptr;

void style_updated(GtkWidget* widget) noexcept {
  Look& kept = reinterpret_cast<FamilyLabel*>(widget)->look;
  Look now = look_of(widget);
  if (only_state_differs(kept, now))
    gtk_widget_queue_draw(widget);
  else
    parent_class->style_updated(widget);
  if (kept.font) pango_font_description_free(kept.font);
  kept = now;
}

void instance_init(GTypeInstance* instance, gpointer) noexcept {
  new (&reinterpret_cast<FamilyLabel*>(instance)->look) Look{};
}

void finalize(GObject* object) noexcept {
  Look& kept = reinterpret_cast<FamilyLabel*>(object)->look;
  if (kept.font) pango_font_description_free(kept.font);
  kept.~Look();
  G_OBJECT_CLASS(parent_class)->finalize(object);
}

void label_init(gpointer klass, gpointer) noexcept {
  parent_class = static_cast<GtkWidgetClass*>(g_type_class_peek_parent(klass));
  static_cast<GtkWidgetClass*>(klass)->style_updated = style_updated;
  static_cast<GObjectClass*>(klass)->finalize = finalize;
}

GType family_label_type() {
  static const GType type =
      g_type_register_static_simple(GTK_TYPE_LABEL, "GlyphmarkFamilyLabel", sizeof(GtkLabelClass),
                                    label_init, sizeof(FamilyLabel), instance_init, GTypeFlags{});
  return type;
}

}  // namespace

GtkWidget* new_family_label() {
  return as<GtkWidget>(g_object_new(family_label_type(), nullptr));
}

}  // namespace glyphmark
