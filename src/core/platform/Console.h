#pragma once
// The terminal of the command-line program.

namespace soramiru::platform {

// True when standard input is a terminal someone can type answers into.
bool stdinIsInteractive();

// Makes the console show and read UTF-8, the encoding the program writes
// (a Windows console starts on the code page of the system, CP932 here).
void useUtf8Console();

}  // namespace soramiru::platform
