#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "Veltrane/Platform/MainBundle.h"
#include "Veltrane/Platform/UserLibrary.h"
#include "Veltrane/Services/UpdateRunTimingSummary.h"
#include "Veltrane/Support/SerialQueue.h"

namespace veltrane {

// The owner of the update-run timing file; every read of it runs on the store's own serial queue.
// The application makes one and passes it to whoever reads the summaries.
class UpdateRunTimingStore {
public:
    static constexpr std::string_view queueLabel =
        "com.zantiva-technologies.veltrane.update-timing";
    static constexpr std::string_view fileName = "update-runs.json";
    static constexpr std::size_t defaultLimit = 30;
    // The file holds at most 30 small records; a far larger file was not written by us.
    static constexpr std::size_t maximumFileSize = 16 * 1024 * 1024;

    explicit UpdateRunTimingStore(std::filesystem::path url, std::size_t limit = defaultLimit);
    UpdateRunTimingStore(const UpdateRunTimingStore&) = delete;
    UpdateRunTimingStore& operator=(const UpdateRunTimingStore&) = delete;

    // <Logs>/<product folder>/update-runs.json.
    [[nodiscard]] static std::filesystem::path defaultFileURL(const UserLibrary& library,
                                                              const MainBundle& bundle);

    // The stored summaries in file order (newest first), read on the store's queue after every
    // job queued before; empty when the file is missing, unreadable or does not decode (ISO 8601
    // dates without fractional seconds). Never fails.
    [[nodiscard]] std::vector<UpdateRunTimingSummary> load();

    [[nodiscard]] const std::filesystem::path& url() const { return url_; }
    [[nodiscard]] std::size_t limit() const { return limit_; }

private:
    std::filesystem::path url_;
    std::size_t limit_;
    SerialQueue queue_;
};

// The coding of the timing file and of the runs in the debug-log export: ISO 8601 dates.
[[nodiscard]] std::vector<UpdateRunTimingSummary>
decodeUpdateRunTimingSummaries(std::string_view text);

} // namespace veltrane
