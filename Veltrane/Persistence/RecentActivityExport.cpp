#include "Veltrane/Persistence/RecentActivityExport.h"

#include "Veltrane/Persistence/RecentActivityText.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

Data recentActivityExportData(const std::vector<ApplicationOperationRecordSnapshot>& records) {
    const std::string text = recentActivityExportText(records);
    // Records read back from the store may carry bytes that are not UTF-8; the saved file must be
    // UTF-8 throughout, so such bytes become U+FFFD instead of being copied.
    if (text::isValidUTF8(text)) {
        return dataFromString(text);
    }
    return dataFromString(text::repairedUTF8(text));
}

} // namespace veltrane
