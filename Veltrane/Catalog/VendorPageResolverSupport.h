#pragma once

// What the resolvers of publishers' own download pages share: the test for texts that go into a
// URL path or come back as versions, reading a page as UTF-8, and the reduction of one list
// item's markup to plain text.

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Whether the text is non-empty and made only of ASCII letters, digits, ".", "_" and "-": the
// only texts placed into a URL path or accepted as a version read from a page.
[[nodiscard]] bool isResolverPathToken(std::string_view text);

// The body as text; none when it is not UTF-8.
[[nodiscard]] std::optional<std::string> utf8PageText(const Data& body);

// Every occurrence of `from` replaced by `to`, left to right, as plain text.
[[nodiscard]] std::string replacingEvery(std::string text, std::string_view from,
                                         std::string_view to);

// Whether the URL's host, lower-cased, is exactly `host` (a sub-domain does not count).
[[nodiscard]] bool hasHost(const URL& url, std::string_view host);

// One list item's inner markup as plain text: tags removed, the common entities replaced
// ("&amp;" first, so a doubly escaped "&amp;lt;" ends as "<"), and the words joined by single
// blanks. May be empty.
[[nodiscard]] std::string listItemPlainText(std::string_view markup);

} // namespace veltrane
