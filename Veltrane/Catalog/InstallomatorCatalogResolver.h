#pragma once

// The resolver of update sources that name an Installomator label. The label script is only ever
// read as text, never run: values come from plain assignments, and from the appcast feed that a
// `curl` line quotes when the label computes its values from that feed with xpath. Anything a
// shell would have to evaluate (substitutions, variables, escapes) is refused.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Veltrane/Catalog/CuratedUpdateSource.h"
#include "Veltrane/Catalog/ResolvedCatalogMetadata.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Where labels are read when the source gives no address of its own: on GitHub's raw-content
// host, this path followed by the label name and ".sh".
inline constexpr std::string_view installomatorLabelPath =
    "/Installomator/Installomator/main/fragments/labels/";

// The label at the source's `url`, else the one named by the first non-blank of `label`,
// `packageName`, `projectName`, `repo` (letters, digits, ".", "_" and "-" only). Literal
// `appNewVersion` and `downloadURL` assignments win; a feed quoted by the label fills what they
// leave open. None for an unaddressable label, a body that is not UTF-8, or nothing found; fetch
// and feed-parser errors pass unchanged.
[[nodiscard]] std::optional<ResolvedCatalogMetadata>
resolveInstallomatorLabel(const CuratedCatalogUpdateSource& source,
                          const CatalogMetadataFetch& fetch, std::stop_token stop = {});

// The literal value of an assignment's right-hand side: quoted text up to its closing quote, or
// the first word before white space, ";" or "#"; none unless it is a literal shell value.
[[nodiscard]] std::optional<std::string> installomatorLiteralValue(std::string_view rightHandSide);

// Not empty, and free of "$", backticks and backslashes.
[[nodiscard]] bool isLiteralShellValue(std::string_view value);

// The first literal value assigned to `name` ("name=..." at the start of a trimmed line).
[[nodiscard]] std::optional<std::string> shellAssignmentValue(std::string_view name,
                                                              std::string_view label);

// The web address quoted in the first "var=$(curl ...)" line whose variable feeds an xpath
// computation of `appNewVersion` or `downloadURL`.
[[nodiscard]] std::optional<URL> installomatorCurlFeedURL(std::string_view label);

// Whether some line assigns `appNewVersion` or `downloadURL`, uses "$<variable>" and runs xpath.
[[nodiscard]] bool installomatorVariableFeedsXPath(std::string_view variable,
                                                   std::string_view label);

// The first quoted http or https address in a line.
[[nodiscard]] std::optional<URL> firstQuotedWebURL(std::string_view line);

// The prefix of a starts-with(., '<prefix>') predicate in an `appNewVersion` line, trimmed, at
// most 64 characters.
[[nodiscard]] std::optional<std::string> installomatorVersionPrefix(std::string_view label);

} // namespace veltrane
