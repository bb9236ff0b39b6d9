#include "platform/ui/formholder.h"

#include <algorithm>
#include <vector>

namespace platform::ui {

namespace {

// Made before the first holder, so it outlives every holder.
std::vector<HeldForms*>& holders() {
    static std::vector<HeldForms*> all;
    return all;
}

} // namespace

HeldForms::HeldForms() {
    holders().push_back(this);
}

HeldForms::~HeldForms() {
    auto& all = holders();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void releaseForms() {
    // Copies: a window's end may make another holder (its destructor
    // touching one not made yet).
    const std::vector<HeldForms*> all = holders();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        (*it)->releaseWindow();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        (*it)->releaseKept();
}

} // namespace platform::ui
