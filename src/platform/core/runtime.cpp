#include "platform/core/runtime.h"

namespace qz::platform {
namespace {
std::unique_ptr<Runtime> current;
}

Runtime& runtime() {
  if (!current) current = std::make_unique<Runtime>();
  return *current;
}

void install(std::unique_ptr<Runtime> r) { current = std::move(r); }

}  // namespace qz::platform
