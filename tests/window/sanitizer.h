// What a sanitized child process is to take as the desktop libraries' own memory: a value for
// LSAN_OPTIONS.
#pragma once

#include <string>

namespace qz::test {
std::string leaksuppressions();
}
