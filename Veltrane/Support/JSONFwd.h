#pragma once

// The JSON coders by name only, for headers that merely declare a record's encodeJSON/decodeJSON
// pair (see JSON.h). Their definitions bring in the JSON library, which every includer of a record
// would otherwise compile; the files that code records include JSON.h themselves.
namespace veltrane {

class JSONWriter;
class JSONReader;

} // namespace veltrane
