#include "Veltrane/Support/Data.h"

namespace veltrane {

Data dataFromString(std::string_view text) { return Data(text.begin(), text.end()); }

std::string stringFromData(const Data& data) { return std::string(data.begin(), data.end()); }

} // namespace veltrane
