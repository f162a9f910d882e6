#include "net/proxy_per_action.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace glyphmark::http {

namespace {

struct Answers {
  explicit Answers(ProxyFinder asked) : finder(std::move(asked)) {}

  ProxyFinder finder;
  std::mutex mutex;
  std::map<std::string, std::optional<std::string>> given;
};

}  // namespace

ProxyFinder asking_once_per_origin(ProxyFinder finder) {
  if (!finder) return {};
  auto answers = std::make_shared<Answers>(std::move(finder));
  return [answers](const std::string& origin) {
    const std::lock_guard lock(answers->mutex);
    auto found = answers->given.find(origin);
    if (found == answers->given.end())
      found = answers->given.emplace(origin, answers->finder(origin)).first;
    return found->second;
  };
}

}  // namespace glyphmark::http
