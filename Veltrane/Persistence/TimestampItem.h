#pragma once

#include "Veltrane/Support/Date.h"

namespace veltrane {

// A model with a single date. No schema of the store lists it, so no store file has a table for
// it and nothing creates, reads or writes one. Stored objects are equal by their identity in the
// store, not by their timestamp, which is why no value equality is declared here.
struct Item {
    Date timestamp;
};

} // namespace veltrane
