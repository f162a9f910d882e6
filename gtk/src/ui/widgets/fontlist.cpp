// Not written yet.
#include "ui/widgets/fontlist.hpp"

namespace glyphmark {
bool FontRow::contains(std::string_view) const { return false; }
std::shared_ptr<FontList> FontList::create(const std::vector<Font>&) { return std::make_shared<FontList>(); }
void FontList::update(const std::vector<Font>&) {}
}  // namespace glyphmark
