#include "Veltrane/Model/AppcastRepair.h"

#include <string>

#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

void removeAll(std::string& text, std::string_view needle) {
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t found = text.find(needle); found != std::string::npos;
         found = text.find(needle, start)) {
        result.append(text, start, found - start);
        start = found + needle.size();
    }
    result.append(text, start, std::string::npos);
    text = std::move(result);
}

} // namespace

Data repairAppcastData(const Data& data) {
    std::string feed = stringFromData(data);
    if (!text::isValidUTF8(feed)) {
        return data;
    }
    removeAll(feed, unexpandedMinimumSystemVersionElement);
    removeAll(feed, zeroLengthAttribute);
    return dataFromString(feed);
}

} // namespace veltrane
