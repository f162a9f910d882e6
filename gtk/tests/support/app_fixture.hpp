#pragma once
// An application object built as start-up builds it, against loopback
// servers: the catalogue over HTTPS, the preview stylesheet and the font files
// over HTTP, and a temporary HOME for the font directory. Its actions are
// called directly; no event loop runs.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "catalogue_doc.hpp"
#include "channel.hpp"
#include "servers.hpp"
#include "temp_home.hpp"
#include "ui/app.hpp"
#include "ui/event_loop.hpp"

namespace glyphmark::testing {

// A family as the test catalogue lists it: {family, category, variants}. Each
// variant gets a font file on the file server, whatever `files` holds.
using Family = CatalogueFamily;

class AppTest : public ::testing::Test {
 protected:
  AppTest();
  ~AppTest() override;

  // Serves `families` as the trending catalogue, fetches it as start-up does
  // and builds the application object from it, with the sample text in place.
  void start(const std::vector<Family>& families);
  App& app() { return *app_; }

  // Hands the application object to a real event loop and font-cache worker
  // on the default main context, as start-up does; app() is gone afterwards.
  // Returns a sender into the loop's event channel.
  Sender<Event> attach_event_loop();
  // Once attached: whether the loop has taken every event sent and the
  // worker every refresh request they made. The worker starts each run, or
  // fails to, as it takes the request.
  bool every_refresh_taken() const {
    return event_queue_->queue.empty() && refresh_queue_ && refresh_queue_->queue.empty();
  }

  // What the catalogue server answers for an order.
  void serve_catalogue(Sorting sorting, const std::vector<Family>& families);
  void serve_catalogue_body(Sorting sorting, std::string body, int status);
  std::vector<std::string> catalogue_requests() const { return api_->requests(); }

  // The content the file server gives for a variant's font file.
  static std::string font_body(const std::string& family, const std::string& variant);
  std::string font_path(const std::string& family, const std::string& variant) const;
  // Writes a family's files (or one of them) into the font directory.
  void put_on_disk(const std::string& family);
  void put_on_disk(const std::string& family, const std::string& variant);
  const TempHome& home() const { return home_; }

  std::vector<std::string> row_families() const;
  std::vector<std::string> visible_families() const;
  std::vector<std::string> category_entries() const;
  void choose_category(const std::string& text);
  void set_search(const std::string& text);
  void set_show_installed(bool active);

  std::string title() const;
  bool install_visible() const;
  bool uninstall_visible() const;

  // RefreshFontCache events sent so far and not yet counted.
  int take_refresh_requests();

  // Runs the main loop until the stylesheet server has seen `target`.
  bool wait_for_stylesheet(const std::string& target);
  std::vector<std::string> stylesheet_requests() const { return css_->requests(); }
  // Where the application object's preview pages take their stylesheet.
  std::string stylesheet_base() const { return css_->base_url(); }
  // Runs the main loop until the web view has finished one more page load
  // than `loads` (a count taken from finished_loads() before).
  bool wait_for_load(int loads);
  int finished_loads() const { return finished_loads_; }
  // The result of a script run in the page, as text.
  std::string evaluate(const std::string& script);

 private:
  std::string catalogue_json(const std::vector<Family>& families);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) noexcept;

  // Declared before the servers, whose threads read them until they stop.
  std::mutex mutex_;
  std::map<std::string, std::pair<std::string, int>> catalogues_;  // body, status by order

  TempHome home_;
  std::unique_ptr<TestServer> api_ = TestServer::https();
  std::unique_ptr<TestServer> css_ = TestServer::http();
  std::unique_ptr<TestServer> files_ = TestServer::http();
  int next_file_ = 0;

  // The queues of the event and refresh channels, to see them drained.
  std::shared_ptr<ChannelState<Event>> event_queue_;
  std::shared_ptr<ChannelState<RefreshRequest>> refresh_queue_;
  std::optional<Receiver<Event>> events_;
  std::optional<App> app_;
  int finished_loads_ = 0;
  guint task_ = 0;
};

// The lines that `action` writes to standard error.
std::vector<std::string> stderr_lines(const std::function<void()>& action);

}  // namespace glyphmark::testing
