#include "Veltrane/Homebrew/HomebrewAPIMetadataRefresher.h"

#include "Veltrane/Support/TaskContext.h"

namespace veltrane {

bool homebrewSkipsTappedRepositoryRefresh() {
    const bool* flag =
        TaskContext::current().value<bool>(homebrewSkipsTappedRepositoryRefreshContextKey);
    return flag != nullptr && *flag;
}

} // namespace veltrane
