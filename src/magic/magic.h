// The magic bubble and its gifts.
#pragma once

namespace qz {

void crysalive();   // one step of the magic bubble
void extrabub();    // five extra lives
void transbub();    // Phasic Shift
void blowallbub();  // every bubble blown off, then Phasic Shift
void stopbub();     // every bubble stopped
void scorebub();    // 1000 points
void signbub();     // the alien sign for 1000 frames

}  // namespace qz
