#pragma once
// The user names and passwords of proxies, kept out of every line the program
// prints, whoever wrote the line (the program, libcurl, GLib): an address
// with an "@" in its password, or a space, "/", "#" or "?", is one no parser
// reads back, and each quotes it whole or cut into pieces.

#include <string>
#include <string_view>
#include <vector>

namespace glyphmark {

// The words to hide for a proxy's address ("http://user:password@host:port",
// the scheme optional), taking its last "@" as the end of them: the user
// name and password together and each alone, and the pieces a parser makes
// of them, cut at ":", "/", "?", "#", "@" and spaces; each percent-decoded
// where it can be. None for an address without a user name.
std::vector<std::string> proxy_secrets(std::string_view address);

// `text` with each of `secrets` in it shown as "[proxy credentials]", the
// longest first: written as it is or with any of its characters
// percent-encoded, and not where it would cut a word of letters and digits
// in two (a password "pa" stays in "parse").
std::string without_secrets(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace glyphmark
