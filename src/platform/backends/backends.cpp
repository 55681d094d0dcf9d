// The backends this build has. The one a run starts is the first, unless it asks for another
// by name (--headless); the headless one is in every build.
#include "platform/core/backend.h"

namespace qz::platform {
namespace {

std::unique_ptr<Backend> headless(const Options&, std::string&) { return makeheadless(); }

constexpr BackendEntry table[] = {
#if QZ_WITH_WEB
    {"page", &makepage},
#endif
#if QZ_WITH_DESKTOP
    {"window", &makewindow},
#endif
    {"headless", &headless},
};

}  // namespace

std::span<const BackendEntry> backends() { return table; }

std::unique_ptr<Backend> makebackend(std::string_view name, const Options& options,
                                     std::string& error) {
  for (const BackendEntry& b : table)
    if (name.empty() || b.name == name) return b.make(options, error);
  error = "no backend named " + std::string(name);
  return nullptr;
}

}  // namespace qz::platform
