#pragma once

// Starts the program: shows the main window and runs until it is closed.
// Returns the process's exit code, 0.
int RunApplication(int argc, char** argv);
