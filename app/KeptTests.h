// At the program's start: the Dauertests a crash or a killed process left
// unfinished, each offered to be continued.
#pragma once

// Asks for each unfinished kept file whether to go on with it: Ja opens a
// Dauertest window continuing into it, Nein leaves it and asks no more.
void OfferUnfinishedTests(int port);
