// The signal side of every event: each handler only sends its event.
#include "ui/connected.hpp"

#include <memory>
#include <utility>

#include "ui/app.hpp"

namespace glyphmark {

namespace {

// Handlers that post the same event share one sender.
using SharedSender = std::shared_ptr<const Sender<Event>>;

// The data is the heap-held SharedSender that connect() gave this handler, so the first
// dereference reaches the shared pointer and the second the sender. The reference holds only while
// the handler stays connected.
const Sender<Event>& sender_of(gpointer data) {
  return **static_cast<SharedSender*>(data);
}

// Runs when GTK drops the handler's closure. It frees that handler's shared pointer; the sender
// itself goes with the last handler that shares it.
void release_sender(gpointer data, GClosure*) noexcept {
  const std::unique_ptr<SharedSender> sender(static_cast<SharedSender*>(data));
}

void connect(gpointer instance, const char* signal, GCallback handler, const SharedSender& sender) {
  // The handler owns its copy until GTK releases it.
  g_signal_connect_data(instance, signal, handler, std::make_unique<SharedSender>(sender).release(),
                        release_sender, GConnectFlags{});
}

// Fits only signals that pass nothing between the instance and the data, such as "changed",
// "toggled" and "clicked". G_CALLBACK hides the signature from the compiler, so a signal with a
// further argument needs a handler of its own.
template <class E>
void send_plain(gpointer, gpointer data) noexcept {
  sender_of(data).send(E{});
}

void send_on_notify(GObject*, GParamSpec*, gpointer data) noexcept {
  sender_of(data).send(event::UpdatePreview{});
}

// GTK passes a null row when the selection is cleared; nothing is sent then, so the application
// keeps its current family.
void send_select_row(GtkListBox*, GtkListBoxRow* row, gpointer data) noexcept {
  if (!row) return;
  const std::int64_t index = gtk_list_box_row_get_index(row);
  sender_of(data).send(event::SelectRow{static_cast<std::uint64_t>(index)});
}

void send_preview_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) noexcept {
  sender_of(data).send(event::PreviewEnded{});
}

// The entries run from the newest order to the oldest: Trending first,
// Alphabetical last.
constexpr int LAST_SORT_ENTRY = 3;

void send_sort(GtkComboBox* box, gpointer data) noexcept {
  const int active = gtk_combo_box_get_active(box);
  // Nothing active (-1) names no order at all.
  if (active < 0 || active > LAST_SORT_ENTRY) return;
  // Entry 0 becomes Sorting value 3 and entry 3 becomes value 0; set_sort_box applies the same
  // subtraction the other way.
  sender_of(data).send(event::Sort{static_cast<Sorting>(LAST_SORT_ENTRY - active)});
}

SharedSender share(Sender<Event> sender) {
  return std::make_shared<const Sender<Event>>(std::move(sender));
}

}  // namespace

// Each share(events) copies the sender; the last connection moves it, so a new one must go before
// that.
void App::connect_events(Sender<Event> events) {
  const SharedSender preview = share(events);
  const SharedSender filter = share(events);

  connect(main.fonts->list.get(), "row-selected", G_CALLBACK(send_select_row), share(events));
  connect(header.font_size.get(), "notify::value", G_CALLBACK(send_on_notify), preview);
  connect(main.sample_buffer.get(), "changed", G_CALLBACK(send_plain<event::UpdatePreview>),
          preview);
  connect(header.dark_preview.get(), "toggled", G_CALLBACK(send_plain<event::UpdatePreview>),
          preview);
  connect(main.view.get(), "web-process-terminated", G_CALLBACK(send_preview_ended), share(events));
  connect(main.categories.get(), "changed", G_CALLBACK(send_plain<event::FilterCategories>),
          filter);
  connect(main.search.get(), "search-changed", G_CALLBACK(send_plain<event::FilterCategories>),
          filter);
  connect(header.show_installed.get(), "toggled", G_CALLBACK(send_plain<event::FilterCategories>),
          filter);
  connect(main.search.get(), "stop-search", G_CALLBACK(send_plain<event::ClearSearch>),
          share(events));
  connect(main.sort_by.get(), "changed", G_CALLBACK(send_sort), share(events));
  // These handlers run before the button's own press handling, so a press they stop never becomes
  // a "clicked" and sends no event.
  guard_presses(header.install.get(), clicks);
  guard_presses(header.uninstall.get(), clicks);
  learn_clock_from(window.as<GtkWidget>(), clicks);
  connect(header.install.get(), "clicked", G_CALLBACK(send_plain<event::Install>), share(events));
  connect(header.uninstall.get(), "clicked", G_CALLBACK(send_plain<event::Uninstall>),
          share(std::move(events)));
}

// Setting the active entry emits "changed". Unblocked, send_sort would queue a Sort, and
// App::sort, which calls this after a failed fetch, would fetch again.
void set_sort_box(const Main& main, Sorting sorting) {
  GtkComboBox* box = main.sort_by.as<GtkComboBox>();
  // Only our own handler is held back; GTK's (accessibility) still hear it.
  const gpointer handler = reinterpret_cast<gpointer>(&send_sort);
  g_signal_handlers_block_matched(box, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, handler, nullptr);
  gtk_combo_box_set_active(box, LAST_SORT_ENTRY - static_cast<int>(sorting));
  g_signal_handlers_unblock_matched(box, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, handler, nullptr);
}

}  // namespace glyphmark
