// The alien and the alien sign.
#pragma once

namespace qz {

void alieninit();  // a new visit
void alien();      // one step
void warpalien();  // the warp star at the alien's place
void deadalien();  // the alien's destruction
void noalien();    // draws or erases the alien sign, by noaliensign

}  // namespace qz
