// Mach-O headers of executables found in bundles: the labels are exactly those of the processor
// types the header names, within the bytes that are read, sorted and distinct; reading the same
// bytes from a file gives the same labels.

#include <algorithm>
#include <set>

#include "Veltrane/Services/MachOArchitectures.h"

#include "fuzz/FuzzSupport.h"

namespace {

using veltrane::fuzz::expect;

constexpr std::string_view harness = "MachOArchitectures";

std::uint32_t bigEndianAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = value << 8 | bytes[offset + i];
    }
    return value;
}

std::uint32_t littleEndianAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) {
        value = value << 8 | bytes[offset + i];
    }
    return value;
}

void addLabel(std::uint32_t cpuType, std::set<std::string>& labels) {
    switch (cpuType) {
    case 7:
        labels.emplace(veltrane::intelArchitectureLabel);
        break;
    case 0x01000007:
        labels.emplace(veltrane::intel64ArchitectureLabel);
        break;
    case 0x0100000C:
        labels.emplace(veltrane::appleSiliconArchitectureLabel);
        break;
    default:
        break;
    }
}

// What the header says, read independently of the code under test.
std::vector<std::string> expectedLabels(std::span<const std::uint8_t> bytes) {
    bytes = bytes.first(std::min(bytes.size(), veltrane::machOHeaderReadLimit));
    std::set<std::string> labels;
    if (bytes.size() < 8) {
        return {};
    }
    const std::uint32_t magic = bigEndianAt(bytes, 0);
    if (magic == 0xCAFEBABE || magic == 0xCAFEBABF) {
        const std::size_t entryBytes = magic == 0xCAFEBABE ? 20 : 32;
        const std::uint64_t count = bigEndianAt(bytes, 4);
        if (count == 0 || 8 + count * entryBytes > bytes.size()) {
            return {};
        }
        for (std::uint64_t entry = 0; entry < count; ++entry) {
            addLabel(bigEndianAt(bytes, 8 + entry * entryBytes), labels);
        }
    } else if (const std::uint32_t little = littleEndianAt(bytes, 0);
               little == 0xFEEDFACE || little == 0xFEEDFACF) {
        addLabel(littleEndianAt(bytes, 4), labels);
    } else if (magic == 0xFEEDFACE || magic == 0xFEEDFACF) {
        addLabel(bigEndianAt(bytes, 4), labels);
    }
    return {labels.begin(), labels.end()};
}

std::string joined(const std::vector<std::string>& labels) {
    std::string text = "[";
    for (const auto& label : labels) {
        text += (text.size() > 1 ? ", " : "") + label;
    }
    return text + "]";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto labels = veltrane::architectureLabelsFromHeader(bytes);
    const auto expected = expectedLabels(bytes);
    expect(labels == expected, harness,
           [&] { return "labels " + joined(labels) + ", the header names " + joined(expected); });

    const veltrane::fuzz::ScratchFolder folder;
    const auto file = folder.path() / "executable";
    veltrane::fuzz::writeFile(file, veltrane::fuzz::asText(data, size));
    const auto fromFile =
        veltrane::readExecutableArchitectureLabels(veltrane::URL::fileURL(file, false));
    expect(fromFile == labels, harness,
           [&] { return "the file gives " + joined(fromFile) + ", its bytes " + joined(labels); });
    return 0;
}
