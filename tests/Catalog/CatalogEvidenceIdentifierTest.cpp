#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogEvidenceIdentifier.h"

namespace veltrane {
namespace {

TEST(CatalogEvidenceIdentifierTest, DigestOfLengthPrefixedComponents) {
    // SHA-256 of "5:hello" "0:" "5:été": byte counts, not character counts.
    EXPECT_EQ(catalogEvidenceIdentifier("Label", {"hello", "", "été"}),
              "Label:70c8cbfd897f9dcb7472d19b32443ed43110462c3da3efa0d598373e6e1b294a");
    // No components: the digest of the empty text.
    EXPECT_EQ(catalogEvidenceIdentifier("Empty", {}),
              "Empty:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The length prefixes keep components apart that plain joining would merge.
    EXPECT_EQ(catalogEvidenceIdentifier("L", {"ab", "c"}),
              "L:430fb1b4ac43316eca81fab27a1930ab8eff8fef6a1dc7903dce44bbc2790dc5");
    EXPECT_EQ(catalogEvidenceIdentifier("L", {"a", "bc"}),
              "L:5310a58788781ab25d5ad7c3f85035824b4eb7bdfa394e0ac2186271472b5492");
}

} // namespace
} // namespace veltrane
