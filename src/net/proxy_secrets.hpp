#pragma once
// The user names and passwords of proxies, kept out of every line the program
// prints, whoever wrote the line (the program, libcurl, GLib): an address
// that a parser cannot read (a port out of range, or a password with an "@",
// a space, "/", "#" or "?" left unescaped) is quoted whole in its complaint.

#include <string>
#include <string_view>
#include <vector>

namespace glyphmark {

// The variables libcurl and libproxy take a proxy from.
inline constexpr const char* PROXY_VARIABLES[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                                  "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};

// The address with its user name and password (up to its last "@")
// percent-encoded where they hold what an address does not allow there, as
// libcurl, GLib and libproxy read them; unchanged where they hold nothing
// such, or are already escaped.
std::string with_credentials_escaped(std::string_view address);

// The words to hide for a proxy's address ("http://user:password@host:port",
// the scheme optional), taking its last "@" as the end of them: the user
// name and password together and each alone, percent-decoded where they can
// be. None for an address without a user name.
std::vector<std::string> proxy_secrets(std::string_view address);

// `text` with each of `secrets` in it shown as "[proxy credentials]", the
// longest first: written as it is or with any of its characters
// percent-encoded, and not where it would cut a word of letters and digits
// in two (a password "pa" stays in "parse").
std::string without_secrets(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace glyphmark
