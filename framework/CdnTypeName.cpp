/*
 * Turns a type's run-time name into readable text with the C++ ABI demangler, whose malloc'd
 * buffer the unique_ptr releases through std::free.
 */
#include "framework/CdnTypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

std::string CdnDemangledName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}
