// general.h: the wall clock and the fatal-exit path of the show.
#pragma once

class MOD;

extern int closeVid;
extern int closeSound;
extern int repeatedEntry;
extern const char* errorMsg;
extern MOD* music;
extern void (*oldSig)(int);

// Seconds on the PC timer (1193180 Hz); only differences of two readings mean anything.
double seconds();

// The SIGINT handler: closes what is open and exits with code 1. Runs once; later entries return.
void shutdown(int sig);

// The fatal-error exit: stores msg, then runs the exit path. Returns only when an exit is under way.
void error(const char* msg);

// The end of the show once the credits are over: closes the display, then stops the sound, and only
// then frees the music, so that no sound interrupt ever runs on a freed module.
void closeShow();

// Calls error(msg) when result is -1.
void attempt(int result, const char* msg);
