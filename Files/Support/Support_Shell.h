// Starting other programs and handing files to the desktop's opener. Programs get an argument vector,
// never a command line for a shell, so no text a game passes can change what runs.
#pragma once

#include <string>
#include <vector>

// The argument text split as a Windows program's start-up code splits its command line: blanks and tabs
// separate arguments outside double quotes; a quote toggles quoting, and inside quotes two quotes stand for
// one; backslashes are literal except before a quote, where each pair gives one backslash and an odd one
// makes the quote literal.
std::vector<std::string> Shell_SplitArguments(const char* text);

// Starts the program with the arguments split from the text, in the folder (the current one when null or
// empty). A bare name is looked for beside the runner, then in the current folder, then on PATH, never in
// the save area. Each text is cut first to the whole characters that fit in 1,024 UTF-16 units (a character
// beyond the Basic Multilingual Plane takes two). With wait, returns once the program has ended, pumping
// window messages every 50 ms meanwhile, or once stop (when given, asked as often) says yes: the program
// then runs on by itself, as one started without waiting does. True when the program was started.
//
// Every program started here gets only the standard input, output and error of the runner's files.
bool Shell_RunProgram(const char* program, const char* arguments, const char* folder, bool wait,
                      bool (*stop)() = nullptr);

// Starts the program (looked up on PATH) with the argument vector, collects what it writes to its standard
// output and waits for its end, pumping window messages meanwhile. Its exit status; -1 when it could not be
// started, did not end by itself, or the run ended while it ran: the program, and whatever it started in
// turn, is then stopped. Nothing is started while a shut-down signal is in force.
int32_t Shell_RunForOutput(const std::vector<std::string>& arguments, std::string* output);

// What a wait for a program does meanwhile, installed by the run start: pump the window messages, tell
// whether the game is running (a wait for output stops the program when the game stops while it runs), and
// whether a shut-down signal is in force (which stops that wait whether a game runs or not). Without them a wait
// only waits.
void Shell_SetWaitHooks(void (*pumpMessages)(), bool (*gameRunning)(), bool (*ending)());
// The game's save area (null or empty: none), installed by the run start: no program is looked for there.
void Shell_SetSaveFolderHook(const char* (*saveFolder)());

// The shell's "open", in the folder (the current one when null or empty). A file that may be run (found
// there, or on PATH when it is a bare name) is started with the parameters split as Shell_RunProgram splits
// them; any other file (one with the execute bit that is no program too), and an address ("scheme:..."),
// goes to the desktop's opener, xdg-open, as its one argument, and the parameters are not used. A name that
// begins with "www." and names no file is a web address ("http://" is put before it). '\' separates folders
// in a file name. The texts are cut as Shell_RunProgram cuts them. True when the program or the opener was
// started; false for a name that names no file.
bool Shell_Open(const char* file, const char* parameters, const char* folder);
// Hands a web address to the desktop's opener from the current folder; local files ("file:" addresses) are
// never handed over, and nothing is started as a program. True when the opener was started.
bool Shell_OpenUrl(const char* url);
