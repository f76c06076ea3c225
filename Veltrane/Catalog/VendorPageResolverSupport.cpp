#include "Veltrane/Catalog/VendorPageResolverSupport.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Veltrane/Catalog/CatalogResolverText.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

bool isPathTokenCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

} // namespace

bool isResolverPathToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isPathTokenCharacter);
}

std::optional<std::string> utf8PageText(const Data& body) {
    std::string page = stringFromData(body);
    if (!text::isValidUTF8(page)) {
        return std::nullopt;
    }
    return page;
}

std::string replacingEvery(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return text;
    }
    std::size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        position += to.size();
    }
    return text;
}

bool hasHost(const URL& url, std::string_view host) {
    const auto urlHost = url.host();
    return urlHost && text::lowercased(*urlHost) == host;
}

std::string listItemPlainText(std::string_view markup) {
    static const Regex tag("<[^>]+>");
    std::string plain = tag.replacingMatches(markup, "");
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> entities = {{
        {"&amp;", "&"},
        {"&quot;", "\""},
        {"&#39;", "'"},
        {"&apos;", "'"},
        {"&lt;", "<"},
        {"&gt;", ">"},
    }};
    for (const auto& [entity, character] : entities) {
        plain = replacingEvery(std::move(plain), entity, character);
    }
    return joinedWords(plain);
}

} // namespace veltrane
