// The numbered file slots behind the script file built-ins, and the file-name search. Text slots 1..31
// (slot 0 is the one older text file), binary slots 1..31. A name is read from the save area when the
// file is there, else from the game's folder; writes always go into the save area.
//
// Text written through a slot reaches the file as Windows text mode writes it: every line feed becomes
// CR LF. The older text file also reads that way, CR LF coming back as a line feed; the numbered text
// slots read the bytes as they are.
//
// Each operation reports what went wrong itself (run-time errors that let the game go on, or lines on
// the diagnostics console) and gives its default result: -1 for a failed open, 0 or the empty text
// otherwise.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kFileSlots = 32;

// Where the slots report their run-time errors, installed by the file built-ins; without it a report is a
// line on the diagnostics console.
void FileSlots_SetErrorHook(void (*report)(const char* message));
void FileSlots_ReportError(const char* message);

// Closes every slot and ends the search (start-up of the file built-ins and shut-down).
void FileSlots_CloseAll();

// Each open of a file written anew (a text file opened to write, a binary file opened to write or
// rewritten, an ini file) takes the next open number. Code that a cut ended (the shut-down signal) notes the
// count before it runs and then has the files opened since dropped: such a file, a save left half-way, is
// closed (by the game or at the end) without taking the place of the file it was to replace, which stays as
// it was. A file that code which ended by itself opened is kept, with whatever code cut later wrote to it;
// a file appended to or changed in place keeps what reached it.
extern uint64_t g_FileSlotsOpenCount;
inline uint64_t FileSlots_OpenCount() { return g_FileSlotsOpenCount; }  // read before every run of code
inline uint64_t FileSlots_NextOpen() { return ++g_FileSlotsOpenCount; }
void FileSlots_DropOpenedSince(uint64_t count);
// The owner of another file written at its close (the open ini file) learns of a drop through this hook,
// which it installs; its file is dropped when its open number is above the count.
void FileSlots_SetDropHook(void (*drop)(uint64_t count));

// Text slots. A null name or text is one that is not a string.
int32_t TextFile_OpenRead(const char* name);
int32_t TextFile_OpenFromString(const char* text, uint32_t length);
int32_t TextFile_OpenWrite(const char* name);
int32_t TextFile_OpenAppend(const char* name);
void TextFile_Close(int32_t slot);
bool TextFile_Eof(int32_t slot);
bool TextFile_Eoln(int32_t slot);
// The bytes up to the next CR or LF, which stays unread.
std::string TextFile_ReadString(int32_t slot);
double TextFile_ReadReal(int32_t slot);
// The bytes up to and including the next LF.
std::string TextFile_ReadLine(int32_t slot);
void TextFile_WriteString(int32_t slot, const char* text);
void TextFile_WriteReal(int32_t slot, double value);
void TextFile_WriteLine(int32_t slot);

// The older single text file (slot 0). Its lines are at most 1023 bytes; a longer one is read in parts.
// A failed open leaves the slot closed, which its reads and writes report.
void SingleFile_OpenRead(const char* name);
void SingleFile_OpenWrite(const char* name);
void SingleFile_OpenAppend(const char* name);
void SingleFile_Close();
bool SingleFile_Eof();
// The bytes up to the next CR or LF, which is read and dropped.
std::string SingleFile_ReadString();
double SingleFile_ReadReal();
std::string SingleFile_ReadLine();
void SingleFile_WriteString(const char* text);
void SingleFile_WriteReal(double value);
void SingleFile_WriteLine();

// Binary slots. Mode 0 reads (the whole file held in memory), 1 writes a new file, any other mode reads
// and writes in place, keeping what the file held. A new file (mode 1, or the one a rewrite starts) is
// written beside the one it replaces and put in its place when closed whole, as a text file is.
int32_t BinFile_Open(const char* name, int32_t mode);
void BinFile_Rewrite(int32_t slot);
void BinFile_Close(int32_t slot);
// Closes every open binary slot without a word (FileSlots_CloseAll).
void BinFile_CloseAll();
// Marks the new files of the binary slots opened since the count as dropped (FileSlots_DropOpenedSince).
void BinFile_DropOpenedSince(uint64_t count);
int64_t BinFile_Position(int32_t slot);
int64_t BinFile_Size(int32_t slot);
void BinFile_Seek(int32_t slot, int64_t position);
int32_t BinFile_ReadByte(int32_t slot);
void BinFile_WriteByte(int32_t slot, int32_t value);

// The file-name search: the names matching the mask in the save area, then those in the game's folder not
// already listed. The first name, or the empty text when none matched.
std::string FileFind_First(const char* mask, int32_t attributes);
// The next name of the search; the empty text after the last or without a search.
std::string FileFind_Next();
void FileFind_Close();
