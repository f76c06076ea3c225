#pragma once

// How two spellings of one file-system location are compared: symbolic links resolved as far as
// the location exists, and containment of one path in another.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Support/URL.h"

namespace veltrane {

// The absolute path with every symbolic link, "." and ".." resolved (realpath(3)); absent when
// some part of it does not exist or cannot be read.
[[nodiscard]] std::optional<std::string> realPathOf(const std::string& path);

// The path of the standardized URL with symbolic links resolved (as far as they exist).
[[nodiscard]] std::string resolvedPath(const URL& fileURL);

// The key under which two spellings of one location compare equal: the standardized path with
// symbolic links resolved on its deepest readable ancestor (the unreadable rest appended as it
// stands), lower-cased. Locations that do not exist yet still get a stable key. Reads the file
// system; never fails.
[[nodiscard]] std::string canonicalPathKey(const URL& fileURL);

// Whether `path` is one of the folders or lies below "<folder>/" of one; compares the texts only.
[[nodiscard]] bool isPathAtOrBelowAny(std::string_view path,
                                      const std::vector<std::string>& folders);

// Whether `path` is one of the roots or lies below one, compared by canonical keys, walking up
// through the path's ancestors so a link anywhere on the way is seen through. A relative path is
// never covered; an empty root list covers nothing; the root "/" covers everything.
[[nodiscard]] bool isPathCoveredByRoots(std::string_view path,
                                        const std::vector<std::string>& rootPaths);

} // namespace veltrane
