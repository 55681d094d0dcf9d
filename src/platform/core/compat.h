// What an older C++ library (gcc 10's, as on Debian 11) lacks, for the libretro core built there
// so that it loads on those systems. Forced in by that build only; elsewhere it adds nothing.
#pragma once

#include <version>

#ifndef __cpp_lib_bit_cast
#include <cstring>
#include <type_traits>

namespace std {

// The bytes of one value read as another type of the same size.
template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
           is_trivially_copyable_v<From>)
To bit_cast(const From& from) noexcept {
  To to;
  memcpy(&to, &from, sizeof to);
  return to;
}

}  // namespace std
#endif
