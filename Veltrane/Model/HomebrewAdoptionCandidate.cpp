#include "Veltrane/Model/HomebrewAdoptionCandidate.h"

#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

bool isBoundedHomebrewCaskToken(std::string_view text) {
    static const Regex pattern("^[a-z0-9][a-z0-9+_.-]{0,127}$");
    return pattern.matchesEntirely(text);
}

void encodeJSON(JSONWriter& writer, const HomebrewAdoptionCandidate& candidate) {
    writer.field("token", candidate.token);
    writer.field("latestVersion", candidate.latestVersion);
    writer.field("autoUpdates", candidate.autoUpdates);
    writer.field("deprecated", candidate.deprecated);
    writer.field("disabled", candidate.disabled);
    writer.field("disposition", candidate.disposition);
    writer.field("reviewedAt", candidate.reviewedAt);
    writer.field("reason", candidate.reason);
}

namespace {

std::string decodeToken(const JSONReader& reader) {
    std::string token = text::lowercased(text::trimmed(reader.field<std::string>("token")));
    if (!isBoundedHomebrewCaskToken(token)) {
        const std::string parent = reader.codingPath();
        throw JSONDecodingError(JSONDecodingError::Kind::dataCorrupted,
                                parent.empty() ? "token" : parent + ".token",
                                std::string(homebrewAdoptionInvalidTokenDetail));
    }
    return token;
}

std::optional<std::string> decodeLatestVersion(const JSONReader& reader) {
    auto version = reader.lenientField<std::string>("latestVersion");
    if (!version) {
        return std::nullopt;
    }
    std::string trimmedVersion = text::trimmed(*version);
    if (trimmedVersion.empty()) {
        return std::nullopt;
    }
    return trimmedVersion;
}

std::optional<Date> decodeReviewedAt(const JSONReader& reader) {
    if (const auto text = reader.lenientField<std::string>("reviewedAt")) {
        if (auto date = parseISO8601(*text, false)) {
            return date;
        }
        if (auto date = parseISO8601(*text, true)) {
            return date;
        }
    }
    return reader.lenientField<Date>("reviewedAt");
}

std::string decodeReason(const JSONReader& reader) {
    if (const auto reason = reader.lenientField<std::string>("reason")) {
        std::string trimmedReason = text::trimmed(*reason);
        if (!trimmedReason.empty()) {
            return trimmedReason;
        }
    }
    return std::string(homebrewAdoptionIncompleteEvidenceReason);
}

} // namespace

HomebrewAdoptionCandidate decodeJSON(const JSONReader& reader,
                                     std::type_identity<HomebrewAdoptionCandidate>) {
    // Braced initialisation runs in order, so the token is checked before the disposition.
    return {
        .token = decodeToken(reader),
        .latestVersion = decodeLatestVersion(reader),
        .autoUpdates = reader.lenientField<bool>("autoUpdates").value_or(false),
        .deprecated = reader.lenientField<bool>("deprecated").value_or(false),
        .disabled = reader.lenientField<bool>("disabled").value_or(false),
        .disposition = reader.field<HomebrewAdoptionCandidate::Disposition>("disposition"),
        .reviewedAt = decodeReviewedAt(reader),
        .reason = decodeReason(reader),
    };
}

} // namespace veltrane
