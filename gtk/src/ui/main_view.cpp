#include "ui/main_view.hpp"

#include "ui/still_scroll_bar.hpp"
#include "utils.hpp"

namespace glyphmark {

namespace {

// The choosers and the search entry share these margins.
void set_left_margins(GtkWidget* widget) {
  set_margins(widget, 3, 5, 0, 5);
}

void name_toggle_buttons(GtkWidget* widget, gpointer name) noexcept {
  if (GTK_IS_TOGGLE_BUTTON(widget))
    set_accessible_name(widget, static_cast<const char*>(name));
  else if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(as<GtkContainer>(widget), name_toggle_buttons, name);
}

// Named for what it chooses; a screen reader would name it by its entry.
// The focus goes to a toggle button inside it, which has no name of its own.
Ref<GtkComboBoxText> new_chooser(const char* name, const std::vector<std::string>& entries) {
  Ref<GtkComboBoxText> chooser = sink_ref(as<GtkComboBoxText>(gtk_combo_box_text_new()));
  set_accessible_name(chooser.as<GtkWidget>(), name);
  gtk_container_forall(chooser.as<GtkContainer>(), name_toggle_buttons, const_cast<char*>(name));
  set_left_margins(chooser.as<GtkWidget>());
  // A NUL in a name would cut the entry short; displayable keeps all of it.
  for (const std::string& entry : entries)
    gtk_combo_box_text_append_text(chooser.get(), displayable(entry).c_str());
  gtk_combo_box_set_active(chooser.as<GtkComboBox>(), 0);
  return chooser;
}

Ref<GtkComboBoxText> new_categories(const std::vector<std::string>& categories) {
  std::vector<std::string> entries{"All"};
  entries.insert(entries.end(), categories.begin(), categories.end());
  return new_chooser("Category", entries);
}

// Entry i is read as a catalogue order by the wiring, so the order matters.
Ref<GtkComboBoxText> new_sort_by() {
  return new_chooser("Sort order", {"Trending", "Popular", "Date Added", "Alphabetical"});
}

// A Tab that finds nothing more to focus in the page makes WebKit move the
// focus on and then hand the key back to the window, which moves it again:
// one Tab would pass over the next control. The preview page has nothing
// to focus, so Tab and Shift+Tab leave it at once, as they leave any
// control.
gboolean leave_on_tab(GtkWidget* view, GdkEventKey* event, gpointer) noexcept {
  const guint key = event->keyval;
  const bool tab = key == GDK_KEY_Tab || key == GDK_KEY_KP_Tab || key == GDK_KEY_ISO_Left_Tab;
  if (!tab || (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) return GDK_EVENT_PROPAGATE;
  const bool back = key == GDK_KEY_ISO_Left_Tab || (event->state & GDK_SHIFT_MASK);
  g_signal_emit_by_name(gtk_widget_get_toplevel(view), "move-focus",
                        back ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD);
  return GDK_EVENT_STOP;
}

// WebKit draws no focus ring: nothing showed that the preview had the focus,
// where the arrow keys and the page keys scroll a tall page. GTK's own is
// drawn over the page while it has the focus.
gboolean draw_focus_ring(GtkWidget* view, cairo_t* cr, gpointer) noexcept {
  if (gtk_widget_has_visible_focus(view)) {
    gtk_render_focus(gtk_widget_get_style_context(view), cr, 0, 0,
                     gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view));
  }
  return GDK_EVENT_PROPAGATE;
}

void redraw(GObject* view, GParamSpec*, gpointer) noexcept {
  gtk_widget_queue_draw(as<GtkWidget>(view));
}

// The preview is a still page of text. Composited, a page taller than the
// view kept the web process drawing whole frames for about two seconds after
// each load while its overlay scroll bar faded out: through a software GL
// driver, most of a CPU. Drawn without compositing, the fade repainted only
// the scroll bar; the page's bar is now one that does not fade.
Ref<WebKitWebView> new_web_view(WebKitWebContext* context) {
  Ref<WebKitUserContentManager> manager = take_ref(webkit_user_content_manager_new());
  add_still_scroll_bar(manager.get());
  Ref<WebKitWebView> view =
      sink_ref(as<WebKitWebView>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager",
                                              manager.get(), "web-context", context, nullptr)));
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view.get()),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view.get(), "key-press-event", G_CALLBACK(leave_on_tab), nullptr);
  g_signal_connect_after(view.get(), "draw", G_CALLBACK(draw_focus_ring), nullptr);
  g_signal_connect(view.get(), "notify::has-focus", G_CALLBACK(redraw), nullptr);
  return view;
}

gboolean fill_sample_text(gpointer buffer) noexcept {
  gtk_text_buffer_set_text(as<GtkTextBuffer>(buffer), SAMPLE_TEXT, -1);
  return G_SOURCE_REMOVE;
}

// Runs once the main loop idles, after the start-up task has wired the
// buffer's "changed" signal, so the first preview follows from it.
void schedule_sample_text(GtkTextBuffer* buffer) {
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, fill_sample_text, g_object_ref(buffer), g_object_unref);
}

GtkWidget* new_left_column(const Main& view) {
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(as<GtkContainer>(column), view.categories.as<GtkWidget>());
  gtk_container_add(as<GtkContainer>(column), view.sort_by.as<GtkWidget>());
  gtk_container_add(as<GtkContainer>(column), view.search.as<GtkWidget>());
  gtk_container_add(as<GtkContainer>(column), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
  gtk_box_pack_start(as<GtkBox>(column), view.fonts->container.as<GtkWidget>(), TRUE, TRUE, 0);
  return column;
}

GtkWidget* new_right_column(const Main& view) {
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(as<GtkContainer>(column), view.sample_view.as<GtkWidget>());
  gtk_container_add(as<GtkContainer>(column), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
  gtk_box_pack_start(as<GtkBox>(column), view.view.as<GtkWidget>(), TRUE, TRUE, 0);
  return column;
}

}  // namespace

Main Main::create(const std::vector<Font>& items, const std::vector<std::string>& categories) {
  Main view;
  view.fonts = FontList::create(items);
  view.categories = new_categories(categories);
  view.sort_by = new_sort_by();
  view.search = sink_ref(as<GtkSearchEntry>(gtk_search_entry_new()));
  set_left_margins(view.search.as<GtkWidget>());
  GtkWidget* left = new_left_column(view);

  view.context = add_ref(webkit_web_context_get_default());
  view.view = new_web_view(view.context.get());
  set_accessible_name(view.view.as<GtkWidget>(), "Preview");

  view.sample_buffer = take_ref(gtk_text_buffer_new(nullptr));
  schedule_sample_text(view.sample_buffer.get());
  view.sample_view =
      sink_ref(as<GtkTextView>(gtk_text_view_new_with_buffer(view.sample_buffer.get())));
  gtk_text_view_set_wrap_mode(view.sample_view.get(), GTK_WRAP_WORD);
  // Tab moves the focus on, as everywhere else: a sample line needs no tab,
  // and a person at the keyboard could not leave the text otherwise.
  gtk_text_view_set_accepts_tab(view.sample_view.get(), FALSE);
  set_margins(view.sample_view.as<GtkWidget>(), 5, 5, 5, 5);
  set_accessible_name(view.sample_view.as<GtkWidget>(), "Sample text");
  GtkWidget* right = new_right_column(view);

  view.container = sink_ref(as<GtkPaned>(gtk_paned_new(GTK_ORIENTATION_HORIZONTAL)));
  gtk_paned_pack1(view.container.get(), left, FALSE, FALSE);
  gtk_paned_pack2(view.container.get(), right, TRUE, TRUE);
  return view;
}

}  // namespace glyphmark
