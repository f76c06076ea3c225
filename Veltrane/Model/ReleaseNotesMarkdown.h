#pragma once

#include <optional>
#include <string>

namespace veltrane {

// Release notes arrive as HTML fragments, as Markdown or as plain text; every source that reports
// a release-notes summary passes it through `plainText` so that what is stored and shown is one
// bounded text.
class ReleaseNotesMarkdown {
public:
    ReleaseNotesMarkdown() = delete;

    // The notes as plain text (or as the Markdown they already are). None for none and for a text
    // that is empty once cleaned; never throws.
    [[nodiscard]] static std::optional<std::string>
    plainText(const std::optional<std::string>& html);
};

} // namespace veltrane
