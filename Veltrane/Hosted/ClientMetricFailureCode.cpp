#include "Veltrane/Hosted/ClientMetricFailureCode.h"

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include <cxxabi.h>

#include "Veltrane/Catalog/CatalogProvider.h"

namespace veltrane {

namespace {

std::string demangled(const char* mangled) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

// "veltrane::Outer::Inner" -> "Outer.Inner"; template arguments are kept as they are.
std::string withoutNamespace(std::string name) {
    constexpr std::string_view ownNamespace = "veltrane::";
    if (name.starts_with(ownNamespace)) {
        name.erase(0, ownNamespace.size());
    } else if (name.starts_with("std::")) {
        name.erase(0, 5);
    }
    std::string dotted;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, 2, "::") == 0) {
            dotted.push_back('.');
            ++i;
        } else {
            dotted.push_back(name[i]);
        }
    }
    return dotted;
}

} // namespace

std::string clientMetricFailureCode(const std::exception& error) {
    if (const auto* providerError = dynamic_cast<const CatalogProviderError*>(&error)) {
        return std::string(providerError->metricCode());
    }
    std::string code = withoutNamespace(demangled(typeid(error).name()));
    return code.empty() ? std::string("Error") : code;
}

} // namespace veltrane
