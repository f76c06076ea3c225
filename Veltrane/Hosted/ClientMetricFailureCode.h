#pragma once

#include <exception>
#include <string>

namespace veltrane {

// A stable text code for an error, for metrics and failure snapshots: the name of the error's
// type without its namespace ("CancellationError", "MacAppStoreUpdateVerificationError").
// Error types that gain named cases report "Type.case" here as they are added. Never empty.
[[nodiscard]] std::string clientMetricFailureCode(const std::exception& error);

} // namespace veltrane
