// Redaction of text that is logged, stored or sent: a secret planted in fuzzed text, as the value
// of a secret-named key on a line of its own, never survives any of the redaction functions, at
// any length limit; the limit is kept.
//
// Input: one byte choosing the key spelling and the limit, then padding that is split in two
// around the planted line.

#include <array>

#include "Veltrane/Services/TextRedaction.h"
#include "Veltrane/Support/Text.h"

#include "fuzz/FuzzSupport.h"

namespace {

using veltrane::fuzz::expect;

constexpr std::string_view harness = "Redaction";
constexpr std::string_view secret = "SECRETVALUE";

constexpr std::array<std::string_view, 8> plantedLines{
    "password=SECRETVALUE",
    "Password: SECRETVALUE",
    "api_key = \"SECRETVALUE\"",
    "\"token\": \"SECRETVALUE\"",
    "Authorization: Bearer SECRETVALUE",
    "client-secret=SECRETVALUE",
    "https://user:SECRETVALUE@example.com/",
    "Cookie: session=SECRETVALUE",
};

// Padding may not itself hold the secret, or it would survive as ordinary text.
std::string withoutSecret(std::string_view padding) {
    std::string text(padding);
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret)) {
        text.erase(at, secret.size());
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    veltrane::fuzz::InputReader input(data, size);
    const std::uint8_t choice = input.takeByte();
    const std::string_view planted = plantedLines[choice % plantedLines.size()];
    const std::string_view padding = input.rest();
    const std::size_t middle = padding.size() / 2;
    const std::string text = withoutSecret(padding.substr(0, middle)) + "\n" +
                             std::string(planted) + "\n" + withoutSecret(padding.substr(middle));

    // Limits from none to one that cuts inside the planted line.
    const long long limit = (choice / 8) % 4 == 0   ? std::numeric_limits<long long>::max()
                            : (choice / 8) % 4 == 1 ? static_cast<long long>(middle + 12)
                            : (choice / 8) % 4 == 2 ? static_cast<long long>(middle + 4)
                                                    : 0;
    const auto keepsSecret = [&](const std::string& output, std::string_view function) {
        expect(output.find(secret) == std::string::npos, harness, [&] {
            return std::string(function) + " kept the secret of \"" + std::string(planted) +
                   "\" (limit " + std::to_string(limit) + ") in a text of " +
                   std::to_string(text.size()) + " bytes";
        });
    };
    keepsSecret(veltrane::redactSensitiveText(text), "redactSensitiveText");
    const std::string paths = veltrane::redactPathsAndURLs(text, limit);
    keepsSecret(paths, "redactPathsAndURLs");
    keepsSecret(veltrane::tidyDebugLogMessage(text, limit), "tidyDebugLogMessage");
    if (limit > 0 && limit != std::numeric_limits<long long>::max()) {
        const std::size_t characters = veltrane::text::graphemeCount(paths);
        expect(characters <= static_cast<std::size_t>(limit), harness, [&] {
            return "redactPathsAndURLs kept " + std::to_string(characters) +
                   " characters past its limit of " + std::to_string(limit);
        });
    } else if (limit == 0) {
        expect(paths.empty(), harness,
               [] { return std::string("redactPathsAndURLs kept text at limit 0"); });
    }
    return 0;
}
