#include "app_fixture.hpp"

#include <cctype>
#include <sstream>
#include <utility>

#include "app_events.hpp"
#include "catalogue.hpp"
#include "catalogue_doc.hpp"
#include "gtk_test.hpp"
#include "service/obtain.hpp"
#include "store/dirs.hpp"
#include "task.hpp"
#include "utils.hpp"
#include "widget_tree.hpp"

namespace glyphmark::testing {

namespace {

constexpr const char* CATALOGUE_PATH = "/webfonts/v1/webfonts";
constexpr const char* TEST_KEY = "AIzaTestKey0123456789abcdefghijklmnopqr";

// The service's word for an order is its name in lower case.
std::string query_word(Sorting sorting) {
  std::string word = sorting_name(sorting);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

// Shared with the callback, which may come after a test has given up waiting.
struct JavaScriptRun {
  std::optional<std::string> result;
  bool done = false;
};

void on_javascript_done(GObject* view, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<std::shared_ptr<JavaScriptRun>> holder(
      static_cast<std::shared_ptr<JavaScriptRun>*>(data));
  JavaScriptRun* run = holder->get();
  GErrorHolder error;
  Ref<JSCValue> value =
      take_ref(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error));
  if (value) run->result = GCharPtr(jsc_value_to_string(value.get())).get();
  run->done = true;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

AppTest::AppTest() {
  api_->on_get(CATALOGUE_PATH,
               [this](const httplib::Request& request, httplib::Response& response) {
                 std::lock_guard lock(mutex_);
                 auto found = catalogues_.find(request.get_param_value("sort"));
                 if (found == catalogues_.end()) {
                   response.status = 404;
                   return;
                 }
                 response.status = found->second.second;
                 response.set_content(found->second.first, "application/json");
               });
  css_->serve("/css", "", 200, "text/css");
}

AppTest::~AppTest() {
  // The window outlives the application object; it must not call back into
  // a fixture that is gone.
  if (app_) g_signal_handlers_disconnect_by_data(app_->main.view.get(), this);
  if (task_) g_source_remove(task_);
  app_.reset();
  events_.reset();
}

void AppTest::start(const std::vector<Family>& families) {
  ensure_gtk();
  serve_catalogue(Sorting::Trending, families);
  Service service{api_->base_url(), std::string(TEST_KEY), {api_->ca_file()}};
  Result<FontsList> catalogue = obtain(Sorting::Trending, service);
  ASSERT_TRUE(catalogue) << short_form(catalogue.error());
  event_queue_ = std::make_shared<ChannelState<Event>>();
  events_.emplace(event_queue_);
  app_.emplace(App::create(std::move(catalogue).value(), home_.font_dir(),
                           Sender<Event>(event_queue_), std::move(service), css_->base_url()));
  g_signal_connect(app_->main.view.get(), "load-changed", G_CALLBACK(on_load_changed), this);
  // The sample text arrives from an idle callback; let it land first so that
  // a test's own text is not overwritten.
  ASSERT_TRUE(run_until(
      [this] { return get_buffer(app_->main.sample_buffer.get()) == std::string(SAMPLE_TEXT); }));
}

Sender<Event> AppTest::attach_event_loop() {
  Sender<Event> sender = app_->sender;
  g_signal_handlers_disconnect_by_data(app_->main.view.get(), this);
  refresh_queue_ = std::make_shared<ChannelState<RefreshRequest>>();
  task_ = attach_task(FontCacheWorker(Receiver<RefreshRequest>(refresh_queue_)),
                      make_event_loop(std::move(*app_), sender, std::move(*events_),
                                      Sender<RefreshRequest>(refresh_queue_)));
  app_.reset();
  events_.reset();
  return sender;
}

void AppTest::serve_catalogue(Sorting sorting, const std::vector<Family>& families) {
  serve_catalogue_body(sorting, catalogue_json(families), 200);
}

void AppTest::serve_catalogue_body(Sorting sorting, std::string body, int status) {
  std::lock_guard lock(mutex_);
  catalogues_[query_word(sorting)] = {std::move(body), status};
}

std::string AppTest::catalogue_json(const std::vector<Family>& families) {
  std::vector<CatalogueFamily> document = families;
  for (CatalogueFamily& family : document) {
    family.files.clear();
    for (const std::string& variant : family.variants) {
      const std::string path = "/f/" + std::to_string(next_file_++) + ".ttf";
      files_->serve(path, font_body(family.family, variant));
      family.files.emplace_back(variant, files_->base_url() + path);
    }
  }
  return small_catalogue_json(document);
}

std::string AppTest::font_body(const std::string& family, const std::string& variant) {
  return testing::font_file("glyphs of " + family + " " + variant);
}

std::string AppTest::font_path(const std::string& family, const std::string& variant) const {
  const Font* font = app_->fonts_archive.get_family(family);
  EXPECT_TRUE(font) << family;
  if (!font) return {};
  const std::optional<std::string_view> address = font->files.find(variant);
  EXPECT_TRUE(address) << family << " " << variant;
  return get_font_path(home_.font_dir(), family, variant, address.value_or(""));
}

void AppTest::put_on_disk(const std::string& family, const std::string& variant) {
  ASSERT_TRUE(recursively_create(home_.font_dir()));
  write_file(font_path(family, variant), font_body(family, variant));
}

void AppTest::put_on_disk(const std::string& family) {
  for (const auto& [variant, address] : app_->fonts_archive.get_family(family)->files)
    put_on_disk(family, std::string(variant));
}

std::vector<std::string> AppTest::row_families() const {
  std::vector<std::string> families;
  for (const FontRow& row : app_->main.fonts->fonts) families.push_back(row.family);
  return families;
}

std::vector<std::string> AppTest::visible_families() const {
  std::vector<std::string> families;
  for (const FontRow& row : app_->main.fonts->fonts)
    if (gtk_widget_get_visible(row.container.as<GtkWidget>())) families.push_back(row.family);
  return families;
}

std::vector<std::string> AppTest::category_entries() const {
  return combo_entries(app_->main.categories.as<GtkComboBox>());
}

void AppTest::choose_category(const std::string& text) {
  const std::vector<std::string> entries = category_entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] == text) {
      gtk_combo_box_set_active(app_->main.categories.as<GtkComboBox>(), static_cast<gint>(i));
      return;
    }
  }
  ADD_FAILURE() << "no category entry " << text;
}

void AppTest::set_search(const std::string& text) {
  gtk_entry_set_text(app_->main.search.as<GtkEntry>(), text.c_str());
}

void AppTest::set_show_installed(bool active) {
  gtk_toggle_button_set_active(app_->header.show_installed.as<GtkToggleButton>(), active);
}

std::string AppTest::title() const {
  const char* title = gtk_header_bar_get_title(app_->header.container.get());
  return title ? title : "";
}

bool AppTest::install_visible() const {
  return gtk_widget_get_visible(app_->header.install.as<GtkWidget>());
}

bool AppTest::uninstall_visible() const {
  return gtk_widget_get_visible(app_->header.uninstall.as<GtkWidget>());
}

int AppTest::take_refresh_requests() {
  int count = 0;
  while (std::optional<Event> event = events_->try_receive())
    if (std::holds_alternative<event::RefreshFontCache>(*event)) ++count;
  return count;
}

bool AppTest::wait_for_stylesheet(const std::string& target) {
  return run_until([&] {
    for (const std::string& request : css_->requests())
      if (request == target) return true;
    return false;
  });
}

bool AppTest::wait_for_load(int loads) {
  return run_until([&] { return finished_loads_ > loads; });
}

void AppTest::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) noexcept {
  if (event == WEBKIT_LOAD_FINISHED) ++static_cast<AppTest*>(self)->finished_loads_;
}

std::string AppTest::evaluate(const std::string& script) {
  auto run = std::make_shared<JavaScriptRun>();
  webkit_web_view_evaluate_javascript(app_->main.view.get(), script.c_str(), -1, nullptr, nullptr,
                                      nullptr, on_javascript_done,
                                      new std::shared_ptr<JavaScriptRun>(run));
  EXPECT_TRUE(run_until([&] { return run->done; })) << "the script never finished: " << script;
  EXPECT_TRUE(run->result) << "the script failed: " << script;
  return run->result.value_or("");
}

std::vector<std::string> stderr_lines(const std::function<void()>& action) {
  ::testing::internal::CaptureStderr();
  action();
  return split_lines(::testing::internal::GetCapturedStderr());
}

}  // namespace glyphmark::testing
