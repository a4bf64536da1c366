#pragma once
// What the program makes known before it starts: the windows, commands, drivers and instruments of the layers above
// the shell register themselves at their registration points, which the shell and the lower layers call. The program
// calls it once before the start-up; tests and benchmarks that run the program's windows call it the same way.
void RegisterProgram();
