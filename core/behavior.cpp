/*
 * Gives types readable names for log messages, and hands out the per-scene registry in which
 * singleton lookups are cached, adding it to the scene on first request.
 */
#include "core/behavior.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

std::string QualifiedTypeName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates with malloc, hence std::free as the deleter; if it fails, the raw
  // type name is used.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // Namespaces are joined with a point, as the log's readers expect.
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      out += '.';
      ++i;
    } else {
      out += name[i];
    }
  }
  return out;
}

SingletonRegistry* SingletonRegistry::Of(eng::Scene* scene) {
  if (scene == nullptr) return nullptr;
  if (auto* r = scene->service<SingletonRegistry>()) return r;
  return &scene->AddService<SingletonRegistry>();
}
