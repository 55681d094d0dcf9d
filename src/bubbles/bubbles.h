// The bubbles: their pass over the field and a shot's hit.
#pragma once

namespace qz {

void rock();     // moves the bubbles and tests them against the ship, the shots and the alien
void busted();   // bubble d hit by shot f

}  // namespace qz
