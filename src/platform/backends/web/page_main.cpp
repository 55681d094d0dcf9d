// The program on a web page: the page's query parameters, made into the command line's options,
// start a run; when the game quits, the page offers to play again and starts the program afresh.
#include <emscripten.h>

#include <string>
#include <vector>

#include "platform/host.h"

// clang-format off
// The run's arguments, each ended by a NUL (the page writes the files they name, such as the
// key script of ?keys, before); the first call with no room gives the length.
EM_JS(int, qz_page_arguments, (char* buf, int len), {
  if (!buf) {
    Module.qzarguments = qzpage.arguments();  // asked once a run: it may say what it refuses
    return lengthBytesUTF8(Module.qzarguments);
  }
  stringToUTF8(Module.qzarguments, buf, len);
  return 0;
});
// The run is over with `status`: the page says so and waits for a key, a touch or a dropped
// recording to start the next one.
EM_JS(void, qz_page_ended, (int status), {
  return Asyncify.handleSleep(function(wake) { qzpage.ended(status, wake); });
});
// clang-format on

int main() {
  for (;;) {
    std::string all(static_cast<std::size_t>(qz_page_arguments(nullptr, 0)), '\0');
    qz_page_arguments(all.data(), static_cast<int>(all.size()) + 1);
    std::vector<std::string> words{"quazzles"};
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t end = all.find('\0', at);
      words.push_back(all.substr(at, end - at));
      at = end == std::string::npos ? all.size() : end + 1;
    }
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int status = qz::host::run(static_cast<int>(words.size()), argv.data());
    qz_page_ended(status);
  }
}
