#pragma once
// GLib's log lines (GLib, GIO and its modules, GTK and WebKit in this
// process) on their way to standard error or the journal, with the proxies'
// user names and passwords hidden: glib-networking quotes an address it
// cannot read, password and all.

#include <string>
#include <vector>

namespace glyphmark {

// Takes over GLib's writing of log lines for the rest of the process: once,
// before anything is logged.
void hide_secrets_in_glib_log(std::vector<std::string> secrets);

}  // namespace glyphmark
