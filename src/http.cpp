// Not written yet.
#include "http.hpp"

namespace glyphmark {
namespace http {
// Defined ahead of the special members below, since destroying a unique_ptr needs the complete
// type.
struct Response::Transfer {};
Response::Response(std::unique_ptr<Transfer> t) : transfer_(std::move(t)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;
long Response::status() const { return 0; }
const std::string& Response::reason() const { static const std::string r; return r; }
// A count of zero is what copy_body in install.cpp takes as the end of the body.
Result<std::size_t> Response::read(char*, std::size_t) { return std::size_t{0}; }
Result<Response> get(const std::string&) { return Error("not implemented"); }
}  // namespace http
}  // namespace glyphmark
