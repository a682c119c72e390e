#pragma once
// The study's process-wide variables back at their values at program start, so that each test
// starts where the program does.

void ResetProcessWideVariables();
