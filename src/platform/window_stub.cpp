// Until the game has its own window, it runs headless only.
#include "platform/backend.h"

namespace qz::platform {

std::unique_ptr<Backend> makewindow(const Options&, std::string& error) {
  error = "there is no window yet: only --headless is available";
  return nullptr;
}

}  // namespace qz::platform
