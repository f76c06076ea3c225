#include <algorithm>
#include <cstddef>

#include "Veltrane/Model/UpdateArtifact.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Support/Localization.h"

namespace veltrane {

namespace {

using Arch = UpdateArtifactArchitecture;

bool isUniversal(Arch architecture) {
    return architecture == Arch::universal || architecture == Arch::universalArm64 ||
           architecture == Arch::universalX86_64;
}

// The case that names the host's own build; only asked for a known host.
Arch hostCase(VeltraneArchitecture host) {
    return host == VeltraneArchitecture::arm64 ? Arch::arm64 : Arch::x86_64;
}

// The universal listing meant for the host's kind of Mac.
Arch hostUniversalListing(VeltraneArchitecture host) {
    return host == VeltraneArchitecture::arm64 ? Arch::universalArm64 : Arch::universalX86_64;
}

bool isUsableOnHost(const UpdateArtifact& artifact, VeltraneArchitecture host,
                    bool allowsIntelOnAppleSilicon) {
    if (!artifact.isAvailable()) {
        return false;
    }
    switch (artifact.architecture) {
    case Arch::arm64:
    case Arch::universalArm64:
        return host == VeltraneArchitecture::arm64;
    case Arch::x86_64:
        return host == VeltraneArchitecture::x86_64 ||
               (host == VeltraneArchitecture::arm64 && allowsIntelOnAppleSilicon);
    case Arch::universalX86_64:
        return host == VeltraneArchitecture::x86_64;
    case Arch::universal:
        return true;
    case Arch::unspecified:
        // Only the install-time check can tell whether such a file runs here, so it must come
        // from a location that cannot be tampered with on the way.
        return isSecureWebURL(*artifact.downloadURL);
    }
    return false;
}

// Lower ranks are better; the last rank is an Intel file on Apple silicon.
int rank(Arch architecture, VeltraneArchitecture host, bool installedIsUniversal) {
    if (installedIsUniversal) {
        if (isUniversal(architecture)) {
            return 0;
        }
        if (architecture == hostCase(host)) {
            return 1;
        }
    } else {
        if (architecture == hostCase(host) || architecture == hostUniversalListing(host)) {
            return 0;
        }
        if (isUniversal(architecture)) {
            return 1;
        }
    }
    return architecture == Arch::unspecified ? 2 : 3;
}

} // namespace

bool runsNatively(UpdateArtifactArchitecture architecture, VeltraneArchitecture host) {
    switch (architecture) {
    case Arch::arm64:
    case Arch::universalArm64:
        return host == VeltraneArchitecture::arm64;
    case Arch::x86_64:
    case Arch::universalX86_64:
        return host == VeltraneArchitecture::x86_64;
    case Arch::universal:
    case Arch::unspecified:
        return host != VeltraneArchitecture::unknown;
    }
    return false;
}

bool matchesHost(UpdateArtifactArchitecture architecture, VeltraneArchitecture host) {
    return architecture != Arch::unspecified && runsNatively(architecture, host);
}

bool satisfies(UpdateArtifactArchitecture architecture, UpdateArtifactArchitecture required) {
    switch (required) {
    case Arch::arm64:
    case Arch::x86_64:
        return architecture == required || isUniversal(architecture);
    case Arch::universal:
    case Arch::universalArm64:
    case Arch::universalX86_64:
        return isUniversal(architecture);
    case Arch::unspecified:
        return architecture != Arch::unspecified;
    }
    return false;
}

UpdateArtifactArchitecture family(UpdateArtifactArchitecture architecture) {
    return isUniversal(architecture) ? Arch::universal : architecture;
}

std::string choiceTitle(UpdateArtifactArchitecture architecture, VeltraneArchitecture host) {
    switch (architecture) {
    case Arch::arm64:
        return host == VeltraneArchitecture::arm64 ? localized("Native (Recommended)")
                                                   : localized("Apple Silicon");
    case Arch::x86_64:
        return host == VeltraneArchitecture::x86_64 ? localized("Native (Recommended)")
                                                    : localized("Intel");
    case Arch::universal:
    case Arch::universalArm64:
    case Arch::universalX86_64:
        return localized("Universal");
    case Arch::unspecified:
        return localized("Publisher Default");
    }
    return localized("Publisher Default");
}

UpdateArtifactArchitecture UpdateArtifact::inferArchitecture(std::string_view fileName) {
    const AssetNameArchitectures named = inferArchitectureFromAssetName(fileName);
    if (named.namesUniversal) {
        return Arch::universal;
    }
    if (named.namesAppleSilicon && !named.namesIntel) {
        return Arch::arm64;
    }
    if (named.namesIntel && !named.namesAppleSilicon) {
        return Arch::x86_64;
    }
    return Arch::unspecified;
}

std::vector<UpdateArtifact>
UpdateArtifact::makeArtifacts(std::span<const UpdateArtifact> artifacts, VeltraneArchitecture host,
                              std::span<const std::string> installedArchitectures,
                              bool allowsIntelOnAppleSilicon) {
    if (host == VeltraneArchitecture::unknown) {
        return {};
    }
    const bool installedIsUniversal =
        matchesName(installedArchitectures, VeltraneArchitecture::arm64) &&
        matchesName(installedArchitectures, VeltraneArchitecture::x86_64);

    struct Ranked {
        int rank;
        const UpdateArtifact* artifact;
    };
    std::vector<Ranked> kept;
    for (const UpdateArtifact& artifact : artifacts) {
        if (isUsableOnHost(artifact, host, allowsIntelOnAppleSilicon)) {
            kept.push_back({rank(artifact.architecture, host, installedIsUniversal), &artifact});
        }
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; });

    std::vector<UpdateArtifact> result;
    result.reserve(kept.size());
    for (const Ranked& entry : kept) {
        result.push_back(*entry.artifact);
    }
    return result;
}

} // namespace veltrane
