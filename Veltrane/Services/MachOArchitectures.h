#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Services/ReviewedSniffnetWrapper.h"
#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Processor labels read from a Mach-O header alone, never by running the file.
inline constexpr std::string_view intelArchitectureLabel = "Intel";
inline constexpr std::string_view intel64ArchitectureLabel = "Intel 64-bit";
inline constexpr std::string_view appleSiliconArchitectureLabel = "Apple Silicon";

// Only this much of a file is read; it holds every universal header of up to 3276 entries of 20
// bytes (2047 of 32 bytes).
inline constexpr std::size_t machOHeaderReadLimit = 65536;

// The distinct labels of the bytes of a header (thin or universal), in ascending text order.
// Empty when the bytes are no Mach-O header, too short, or name only other processors.
[[nodiscard]] std::vector<std::string>
architectureLabelsFromHeader(std::span<const std::uint8_t> header);

// The labels of an executable file, from its first 65536 bytes. Empty when it cannot be read, is
// not a regular file (a named pipe or a device is not waited on) or is not Mach-O. Never fails.
[[nodiscard]] std::vector<std::string> readExecutableArchitectureLabels(const URL& fileURL);

// The labels of a bundle's main executable; for the reviewed wrapper-script application whose
// main executable is a script, those of the real executable behind it.
[[nodiscard]] std::vector<std::string>
readBundleArchitectureLabels(const URL& executableURL, const URL& bundleURL,
                             const PropertyListValue::Dictionary& info);
// As above, recognising the wrapper script by the given reviewed values.
[[nodiscard]] std::vector<std::string>
readBundleArchitectureLabels(const URL& executableURL, const URL& bundleURL,
                             const PropertyListValue::Dictionary& info,
                             const ReviewedWrapperScriptPins& pins);

} // namespace veltrane
