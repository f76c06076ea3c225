#include "Veltrane/Services/MachOArchitectures.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "Veltrane/Services/ReviewedSniffnetWrapper.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/RegularFile.h"

namespace veltrane {

namespace {

constexpr std::uint32_t universalMagic = 0xCAFEBABE;
constexpr std::uint32_t universal64Magic = 0xCAFEBABF;
constexpr std::uint32_t thinMagic = 0xFEEDFACE;
constexpr std::size_t universalEntryBytes = 20;
constexpr std::size_t universal64EntryBytes = 32;
constexpr std::size_t minimumHeaderBytes = 8;

constexpr std::uint32_t cpuTypeX86 = 7;
constexpr std::uint32_t cpuTypeX86_64 = 0x01000007;
constexpr std::uint32_t cpuTypeARM64 = 0x0100000C;

std::uint32_t readBigEndian(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
           std::uint32_t{bytes[offset + 2]} << 8 | std::uint32_t{bytes[offset + 3]};
}

std::uint32_t readLittleEndian(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset + 3]} << 24 | std::uint32_t{bytes[offset + 2]} << 16 |
           std::uint32_t{bytes[offset + 1]} << 8 | std::uint32_t{bytes[offset]};
}

std::optional<std::string_view> labelForCPUType(std::uint32_t cpuType) {
    switch (cpuType) {
    case cpuTypeX86:
        return intelArchitectureLabel;
    case cpuTypeX86_64:
        return intel64ArchitectureLabel;
    case cpuTypeARM64:
        return appleSiliconArchitectureLabel;
    default:
        return std::nullopt;
    }
}

} // namespace

std::vector<std::string> architectureLabelsFromHeader(std::span<const std::uint8_t> header) {
    header = header.first(std::min(header.size(), machOHeaderReadLimit));
    if (header.size() < minimumHeaderBytes) {
        return {};
    }
    std::vector<std::string> labels;
    const auto add = [&](std::uint32_t cpuType) {
        if (const auto label = labelForCPUType(cpuType)) {
            labels.emplace_back(*label);
        }
    };
    const std::uint32_t bigEndianMagic = readBigEndian(header, 0);
    // Clearing the lowest bit folds the 64-bit variant of each magic onto the 32-bit one.
    if ((bigEndianMagic & ~1U) == universalMagic) {
        const std::size_t entryBytes =
            bigEndianMagic == universalMagic ? universalEntryBytes : universal64EntryBytes;
        const std::uint32_t count = readBigEndian(header, 4);
        // Every entry must lie in the window that was read.
        if (count == 0 || (header.size() - minimumHeaderBytes) / entryBytes < count) {
            return {};
        }
        for (std::size_t entry = 0; entry < count; ++entry) {
            add(readBigEndian(header, minimumHeaderBytes + entry * entryBytes));
        }
    } else if ((readLittleEndian(header, 0) & ~1U) == thinMagic) {
        add(readLittleEndian(header, 4));
    } else if ((bigEndianMagic & ~1U) == thinMagic) {
        add(readBigEndian(header, 4));
    } else {
        return {};
    }
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    return labels;
}

std::vector<std::string> readExecutableArchitectureLabels(const URL& fileURL) {
    try {
        const OpenedRegularFile file = openRegularFileForReading(fileURL.fileSystemPath());
        Data header(
            static_cast<std::size_t>(std::min<std::uint64_t>(file.size, machOHeaderReadLimit)));
        const std::size_t count = readFileBytes(file.descriptor, 0, header);
        return architectureLabelsFromHeader(std::span(header).first(count));
    } catch (const std::system_error&) {
        return {};
    }
}

std::vector<std::string> readBundleArchitectureLabels(const URL& executableURL,
                                                      const URL& bundleURL,
                                                      const PropertyListValue::Dictionary& info) {
    return readBundleArchitectureLabels(executableURL, bundleURL, info,
                                        reviewedSniffnetWrapperPins());
}

std::vector<std::string> readBundleArchitectureLabels(const URL& executableURL,
                                                      const URL& bundleURL,
                                                      const PropertyListValue::Dictionary& info,
                                                      const ReviewedWrapperScriptPins& pins) {
    auto labels = readExecutableArchitectureLabels(executableURL);
    if (!labels.empty()) {
        return labels;
    }
    if (const auto realExecutable = isReviewedSniffnetWrapper(bundleURL, info, pins)) {
        return readExecutableArchitectureLabels(*realExecutable);
    }
    return {};
}

} // namespace veltrane
