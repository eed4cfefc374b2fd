// output.h: whether a file the run was asked to write (the WAV, the frame captures) could not be written
// whole. The writers note it when they first fail; the exit path turns it into the run's status.
#pragma once

namespace pc {

// The exit status of a run that played to its end but lost some of its output.
constexpr int kLostOutputStatus = 3;

// Notes that output was lost. Safe to call from a signal handler.
void noteLostOutput();
bool outputLost();

}  // namespace pc
