// The program's own main.
#pragma once

// Initialise, title, create the main form, run.
int LinkwartMain();
