/*
 * Words the launcher's messages from what the program printed or the signal that ended it. Both
 * functions only build text and keep no state; showing it is left to the caller. The advice
 * depends on fragments of the program's messages, so rewording one of those there loses its advice
 * here.
 */
#include "advice.hpp"

#include <string.h>

namespace glyphmark::launcher {

namespace {

bool has(std::string_view lines, std::string_view part) {
  return lines.find(part) != std::string_view::npos;
}

}  // namespace

// The first fragment found decides, so the order matters when lines hold a message with its
// causes. If both "missing field `kind`" and "failed to fetch fonts from server" are there, the
// advice is about the key, not the network. Lines that match nothing, or no lines, get the general
// advice at the end.
std::string what_to_do(std::string_view lines, std::string_view settings_file) {
  const std::string where = "api-key in the [Google Fonts] group of " + std::string(settings_file) +
                            " (or GLYPHMARK_API_KEY)";
  if (has(lines, "no API key"))
    return "Put your Google Fonts API key as " + where + "; man glyphmark says how.";
  if (has(lines, "the API key in"))
    return "Copy your Google Fonts API key again, whole, as " + where + "; man glyphmark says how.";
  // The service's error report has no "kind": the request was refused.
  if (has(lines, "missing field `kind`"))
    return "The service refused the request: check the key, " + where +
           ", and that the Web Fonts Developer API is enabled for it; see man glyphmark.";
  if (has(lines, "failed to fetch fonts from server"))
    return "Glyphmark could not reach the Google Fonts service: check the network connection "
           "and start it again; see man glyphmark.";
  if (has(lines, "failed to initialize GTK Application"))
    return "Glyphmark needs a graphical session to open its window; see man glyphmark.";
  if (has(lines, "home directory not found"))
    return "Glyphmark needs a home directory to install fonts into; see man glyphmark.";
  return "Glyphmark could not start; DIAGNOSTICS in man glyphmark says what the message means.";
}

std::string crash_report(int signal, std::string_view last_lines, std::size_t left_out) {
  // Null for a signal without an abbreviation, in which case the number stands in: 11 gives
  // "SIGSEGV", 40 just "40".
  const char* name = sigabbrev_np(signal);
  std::string report = "Glyphmark stopped unexpectedly on signal " +
                       (name ? "SIG" + std::string(name) : std::to_string(signal)) + " (" +
                       strsignal(signal) + ").";
  // Without last lines the count is not mentioned either. With 3 left out, the heading reads "Its
  // last lines, after 3 lines not shown:".
  if (!last_lines.empty()) {
    report += "\nIts last lines";
    if (left_out == 1) report += ", after 1 line not shown";
    if (left_out > 1) report += ", after " + std::to_string(left_out) + " lines not shown";
    report += ":\n" + std::string(last_lines);
  }
  return report +
         "\nEverything it printed is in the journal (journalctl --user -e), or run glyphmark in "
         "a terminal to see it there.";
}

}  // namespace glyphmark::launcher
