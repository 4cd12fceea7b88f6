// Readable class names from run-time type information.
#pragma once

#include <string>
#include <typeinfo>

// The demangled name of the type, with namespaces ("ns::CdnFoo"); the raw
// name when it cannot be demangled.
std::string CdnDemangledName(const std::type_info& type);
