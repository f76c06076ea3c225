#pragma once

namespace veltrane {
struct AppInventoryItem;
} // namespace veltrane
