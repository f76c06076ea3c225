#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace veltrane {

// User-visible texts go through these so a translation table can be added later. Today the
// application speaks English: the English text is the key unless a dotted key with an English
// default is given, and both return the English text. Product, vendor and channel names are
// never looked up.
[[nodiscard]] std::string localized(std::string_view englishText);
[[nodiscard]] std::string localized(std::string_view key, std::string_view defaultValue);

// Replaces each "%@" in the pattern, in order, by the next argument ("Version %@ (%@)").
// Placeholders without an argument stay as they are; extra arguments are ignored.
[[nodiscard]] std::string localizedFormat(std::string_view pattern,
                                          std::initializer_list<std::string_view> arguments);

} // namespace veltrane
