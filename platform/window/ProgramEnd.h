#pragma once
// Ending the program from inside: leaves the event loop with `status` (or, before the loop
// runs, leaves it to main, which checks the start-up's outcome).
void RequestProgramEnd(int status);
