#include "Veltrane/Model/UpdatePublisherIdentity.h"

#include <algorithm>
#include <vector>

#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const UpdatePublisherIdentity& identity) {
    writer.field("bundleIdentifier", identity.bundleIdentifier);
    writer.field("teamIdentifier", identity.teamIdentifier);
    writer.field("githubRepositoryID", identity.githubRepositoryID);
    writer.field("githubRepositoryFullName", identity.githubRepositoryFullName);
}

UpdatePublisherIdentity decodeJSON(const JSONReader& reader,
                                   std::type_identity<UpdatePublisherIdentity>) {
    return {
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .teamIdentifier = reader.field<std::string>("teamIdentifier"),
        .githubRepositoryID = reader.field<std::int64_t>("githubRepositoryID"),
        .githubRepositoryFullName = reader.field<std::string>("githubRepositoryFullName"),
    };
}

std::optional<std::string> normalizedGitHubRepositoryFullName(std::string_view text) {
    const std::string whole = text::trimmed(text);
    std::vector<std::string_view> pieces;
    std::string_view rest = whole;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        if (!piece.empty()) {
            pieces.push_back(piece);
        }
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    const auto isDotPiece = [](std::string_view piece) { return piece == "." || piece == ".."; };
    if (pieces.size() != 2 || std::ranges::any_of(pieces, isDotPiece)) {
        return std::nullopt;
    }
    return std::string(pieces[0]) + "/" + std::string(pieces[1]);
}

std::optional<UpdatePublisherIdentity>
makeUpdatePublisherIdentity(std::string_view bundleIdentifier, std::string_view teamIdentifier,
                            std::int64_t githubRepositoryID, std::string_view repositoryFullName) {
    std::string bundle = text::trimmed(bundleIdentifier);
    std::string team = text::uppercased(text::trimmed(teamIdentifier));
    const auto isTeamCharacter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    if (bundle.empty() || team.size() != 10 || !std::ranges::all_of(team, isTeamCharacter) ||
        githubRepositoryID < 1) {
        return std::nullopt;
    }
    auto repository = normalizedGitHubRepositoryFullName(repositoryFullName);
    if (!repository) {
        return std::nullopt;
    }
    return UpdatePublisherIdentity{
        .bundleIdentifier = std::move(bundle),
        .teamIdentifier = std::move(team),
        .githubRepositoryID = githubRepositoryID,
        .githubRepositoryFullName = std::move(*repository),
    };
}

} // namespace veltrane
