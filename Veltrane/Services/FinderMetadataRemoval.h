#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "Veltrane/Support/URL.h"

namespace veltrane {

class CodeSigningInspector;

// Finder metadata that code-signing tools refuse on files inside a signed bundle.
inline constexpr std::string_view finderInfoAttributeName = "com.apple.FinderInfo";
inline constexpr std::string_view resourceForkAttributeName = "com.apple.ResourceFork";

// The name of an extended attribute on this system. Linux keeps attributes of unprivileged
// programs in the "user." namespace and refuses names without one, so the platform's names are
// kept there.
[[nodiscard]] std::string platformExtendedAttributeName(std::string_view name);

// Prefix of the temporary copy made in the file's folder when a hard-linked file is replaced; a
// new UUID (upper-case text) follows.
inline constexpr std::string_view finderMetadataTemporaryPrefix = ".veltrane-metadata-";

struct FinderMetadataRemovalOptions {
    // Called with the folder descriptor and name of a hard-linked file after its cleaned copy is
    // ready and before the file's identity is checked again; lets tests change the file then.
    std::function<void(int folderDescriptor, const std::string& name)> beforeReplacingHardLink;
};

// Removes the Finder information (and, unless `finderInfoOnly`, the resource fork) attributes from
// every item of an application bundle and returns how many attributes were removed.
//
// Before and after, the bundle must be validly signed ("anchor apple generic") by
// `expectedTeamIdentifier`; an empty expected team or a bundle path that passes through a symbolic
// link is refused. Throws UpdateInstallationError (untrustedReplacementSignature) for these, with
// the bundle unchanged when refused before the removal. Symbolic links inside the bundle are never
// followed; a file with other hard links is never changed in place: this name gets a cleaned copy
// and the other names keep their attributes. File-system failures throw std::system_error with the
// failing call's errno (generic category); EMLINK, EIO and ESTALE are also raised by the checks
// of a hard-linked file's replacement. Items already cleaned stay cleaned when a later one fails.
std::size_t clearSignedBundleFinderMetadata(const URL& bundleURL,
                                            std::string_view expectedTeamIdentifier,
                                            bool finderInfoOnly,
                                            const CodeSigningInspector& inspector,
                                            const FinderMetadataRemovalOptions& options = {});

} // namespace veltrane
