#pragma once

// Path rules that compare application paths with scan roots.

#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Support/URL.h"

namespace veltrane {

// The key under which two spellings of one location compare equal: the standardized path with
// symbolic links resolved on its deepest readable ancestor (the unreadable rest appended as it
// stands), lower-cased. Locations that do not exist yet still get a stable key. Reads the file
// system; never fails.
[[nodiscard]] std::string canonicalPathKey(const URL& fileURL);

// Whether `path` is one of the roots or lies below one, compared by canonical keys, walking up
// through the path's ancestors so a link anywhere on the way is seen through. A relative path is
// never covered; an empty root list covers nothing; the root "/" covers everything.
[[nodiscard]] bool isPathCoveredByRoots(std::string_view path,
                                        const std::vector<std::string>& rootPaths);

} // namespace veltrane
