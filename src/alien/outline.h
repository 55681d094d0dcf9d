// The alien's outline and its inner figure, kept at the four corners that follow the reference
// corner (alx1, aly1).
#pragma once

namespace qz {

void aliencorners();  // the other three corners from alx1, aly1
void drawalien();     // white outline, light green figure
void erasealien();    // the same nine lines in black, at the corners as they stand

}  // namespace qz
