#include "Veltrane/Model/NativeSparkleHostPresentation.h"

#include "Veltrane/Support/Hashing.h"

std::size_t std::hash<veltrane::NativeSparkleHostPresentation>::operator()(
    const veltrane::NativeSparkleHostPresentation& value) const {
    return veltrane::hashFields(value.identifier, value.edKey, value.hasLegacyKey,
                                value.verifiesBeforeExtraction, value.requiresSignedFeed,
                                value.supportsSparkle2);
}
