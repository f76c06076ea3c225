#include "Veltrane/Support/JobFailure.h"

#include <cstdio>

#include "Veltrane/Support/Error.h"

namespace veltrane {

std::string describeException(const std::exception_ptr& error) noexcept {
    try {
        if (!error) {
            return "no exception";
        }
        try {
            std::rethrow_exception(error);
        } catch (const Error& known) {
            return known.debugDescription();
        } catch (const std::exception& standard) {
            return standard.what();
        } catch (...) {
            return "an exception of unknown type";
        }
    } catch (...) {
        return "an exception that could not be described";
    }
}

namespace {

void writeToStandardError(std::string_view where, const std::string& description) noexcept {
    std::fprintf(stderr, "Veltrane: uncaught exception in %.*s: %s\n",
                 static_cast<int>(where.size()), where.data(), description.c_str());
}

} // namespace

void reportJobFailure(const FailureHandler& handler, const std::exception_ptr& error,
                      std::string_view where) noexcept {
    if (handler) {
        try {
            handler(error);
            return;
        } catch (...) {
            try {
                writeToStandardError(where, "the failure handler threw: " +
                                                describeException(std::current_exception()));
            } catch (...) {
                // Out of memory while describing: the original failure is still written below.
            }
        }
    }
    try {
        writeToStandardError(where, describeException(error));
    } catch (...) {
        std::fputs("Veltrane: uncaught exception in a job\n", stderr);
    }
}

} // namespace veltrane
