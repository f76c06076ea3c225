#include "Veltrane/Model/ReleaseNotesMarkdown.h"

#include "Veltrane/Support/Text.h"

namespace veltrane {

std::optional<std::string> ReleaseNotesMarkdown::plainText(const std::optional<std::string>& html) {
    if (!html || text::trimmed(*html).empty()) {
        return std::nullopt;
    }
    return html;  // the HTML cleaner replaces this pass-through
}

} // namespace veltrane
