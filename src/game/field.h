// Level set-up and the side panel.
#pragma once

namespace qz {

void initfield();  // clears the screen and sets up the level
void scorebox();   // shows the score; past 100000 it turns into lives
void manbox();     // takes one life and shows the count
void freeman();    // one life more, with a jingle
void livesicon();  // the small ship beside the life count

}  // namespace qz
