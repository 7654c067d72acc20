// The file family's registrar and its file-slot built-ins: text files, the older single text file, binary
// files and the file-name search, thin bindings over the slots of the file layer.
#include "Files/Function/Function_File.h"

#include <string>

#include "Files/Buffer/Buffer_Async.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_String.h"
#include "Files/Function/Function_Args.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/IO/LoadSave_Http.h"
#include "Files/IO/LoadSave_Slots.h"

namespace {

// The file slots report through the run-time error path and the game goes on.
[[maybe_unused]] const bool g_SlotErrorsInstalled =
    (FileSlots_SetErrorHook([](const char* message) { Error_Runtime(message, false); }), true);

using Result = ScriptValue*;
using Args = const BuiltInArgs&;

// Text files with slots. A name that is not a string reads as null, which the slots report.
void F_FileTextOpenRead(Result r, Args a) { Function_ReturnReal(r, TextFile_OpenRead(a.Text(0))); }

// The length is measured here and passed along with the text. An argument that is not a string
// arrives as null; the test keeps ScriptText_Length from running on null, and the slot layer gets
// null with length 0.
void F_FileTextOpenFromString(Result r, Args a) {
  const char* text = a.Text(0);
  Function_ReturnReal(r, TextFile_OpenFromString(text, text != nullptr ? ScriptText_Length(text) : 0));
}

// The number answered by an open is what the script hands back as the first argument of the other
// file_text calls.
void F_FileTextOpenWrite(Result r, Args a) { Function_ReturnReal(r, TextFile_OpenWrite(a.Text(0))); }
void F_FileTextOpenAppend(Result r, Args a) { Function_ReturnReal(r, TextFile_OpenAppend(a.Text(0))); }
// Slot numbers arrive as script reals and are rounded to the nearest integer, so 2.9999 means slot
// 3. No range check is made here; the number goes to the slot layer as it is.
void F_FileTextClose(Result, Args a) { TextFile_Close(a.Round(0)); }
// Truth values go back to the script as the reals 1 and 0.
void F_FileTextEof(Result r, Args a) { Function_ReturnReal(r, TextFile_Eof(a.Round(0)) ? 1 : 0); }
void F_FileTextEoln(Result r, Args a) { Function_ReturnReal(r, TextFile_Eoln(a.Round(0)) ? 1 : 0); }
void F_FileTextReadString(Result r, Args a) { Function_ReturnString(r, TextFile_ReadString(a.Round(0))); }
void F_FileTextReadReal(Result r, Args a) { Function_ReturnReal(r, TextFile_ReadReal(a.Round(0))); }
// Unlike file_text_writeln, this one has a result: what TextFile_ReadLine hands back, as a string.
void F_FileTextReadln(Result r, Args a) { Function_ReturnString(r, TextFile_ReadLine(a.Round(0))); }
// A value that is not a string arrives as null and is not converted to text here; numbers go
// through file_text_write_real.
void F_FileTextWriteString(Result, Args a) { TextFile_WriteString(a.Round(0), a.Text(1)); }
void F_FileTextWriteReal(Result, Args a) { TextFile_WriteReal(a.Round(0), a.Real(1)); }
void F_FileTextWriteln(Result, Args a) { TextFile_WriteLine(a.Round(0)); }

// The older single text file. Its opens answer 0 whether or not the file opened: a game finds out by reading.
void F_FileOpenRead(Result r, Args a) {
  SingleFile_OpenRead(a.Text(0));
  Function_ReturnReal(r, 0);
}

void F_FileOpenWrite(Result r, Args a) {
  SingleFile_OpenWrite(a.Text(0));
  Function_ReturnReal(r, 0);
}

void F_FileOpenAppend(Result r, Args a) {
  SingleFile_OpenAppend(a.Text(0));
  Function_ReturnReal(r, 0);
}
// The older file has no slot number: the file layer itself remembers which file is open, so the
// close, the tests and the reads take no arguments and depend on an earlier file_open call.
void F_FileClose(Result, Args) { SingleFile_Close(); }
void F_FileEof(Result r, Args) { Function_ReturnReal(r, SingleFile_Eof() ? 1 : 0); }
void F_FileReadString(Result r, Args) { Function_ReturnString(r, SingleFile_ReadString()); }
void F_FileReadReal(Result r, Args) { Function_ReturnReal(r, SingleFile_ReadReal()); }
void F_FileReadln(Result r, Args) { Function_ReturnString(r, SingleFile_ReadLine()); }
// With no slot number in front, the value is argument 0 here, where file_text_write_string takes
// it from argument 1.
void F_FileWriteString(Result, Args a) { SingleFile_WriteString(a.Text(0)); }
void F_FileWriteReal(Result, Args a) { SingleFile_WriteReal(a.Real(0)); }
void F_FileWriteln(Result, Args) { SingleFile_WriteLine(); }

// Binary files.
void F_FileBinOpen(Result r, Args a) { Function_ReturnReal(r, BinFile_Open(a.Text(0), a.Round(1))); }
void F_FileBinRewrite(Result, Args a) { BinFile_Rewrite(a.Round(0)); }
void F_FileBinClose(Result, Args a) { BinFile_Close(a.Round(0)); }
// Script numbers are doubles, hence the cast. A double holds whole numbers exactly up to 2^53, so
// larger positions or sizes could lose their last digits.
void F_FileBinPosition(Result r, Args a) { Function_ReturnReal(r, static_cast<double>(BinFile_Position(a.Round(0)))); }
void F_FileBinSize(Result r, Args a) { Function_ReturnReal(r, static_cast<double>(BinFile_Size(a.Round(0)))); }
// The position is rounded to 64 bits, the slot number only to 32: a position of 3000000000 would
// not fit an int32_t.
void F_FileBinSeek(Result, Args a) { BinFile_Seek(a.Round(0), Real_RoundInt64(a.Real(1))); }
void F_FileBinReadByte(Result r, Args a) { Function_ReturnReal(r, BinFile_ReadByte(a.Round(0))); }
// The value is rounded but not cut to a byte here, so 300 or -1 reaches BinFile_WriteByte
// unchanged.
void F_FileBinWriteByte(Result, Args a) { BinFile_WriteByte(a.Round(0), a.Round(1)); }

// The file-name search.
void F_FileFindFirst(Result r, Args a) { Function_ReturnString(r, FileFind_First(a.Text(0), a.Trunc(1))); }
// The search has no handle. Next and close work on state that file_find_first left in the file
// layer, so that call has to come first.
void F_FileFindNext(Result r, Args) { Function_ReturnString(r, FileFind_Next()); }
void F_FileFindClose(Result, Args) { FileFind_Close(); }

// The third column is the argument count and has to cover the highest index the handler reads:
// file_bin_seek reads arguments 0 and 1, so it has 2. Handlers that ignore their arguments have 0.
const BuiltInRegistration kFileBuiltIns[] = {
    {"file_text_open_read", Function_Bind<F_FileTextOpenRead>, 1},
    {"file_text_open_from_string", Function_Bind<F_FileTextOpenFromString>, 1},
    {"file_text_open_write", Function_Bind<F_FileTextOpenWrite>, 1},
    {"file_text_open_append", Function_Bind<F_FileTextOpenAppend>, 1},
    {"file_text_close", Function_Bind<F_FileTextClose>, 1},
    {"file_text_eof", Function_Bind<F_FileTextEof>, 1},
    {"file_text_eoln", Function_Bind<F_FileTextEoln>, 1},
    {"file_text_read_string", Function_Bind<F_FileTextReadString>, 1},
    {"file_text_read_real", Function_Bind<F_FileTextReadReal>, 1},
    {"file_text_readln", Function_Bind<F_FileTextReadln>, 1},
    {"file_text_write_string", Function_Bind<F_FileTextWriteString>, 2},
    {"file_text_write_real", Function_Bind<F_FileTextWriteReal>, 2},
    {"file_text_writeln", Function_Bind<F_FileTextWriteln>, 1},
    {"file_open_read", Function_Bind<F_FileOpenRead>, 1},
    {"file_open_write", Function_Bind<F_FileOpenWrite>, 1},
    {"file_open_append", Function_Bind<F_FileOpenAppend>, 1},
    {"file_close", Function_Bind<F_FileClose>, 0},
    {"file_eof", Function_Bind<F_FileEof>, 0},
    {"file_read_string", Function_Bind<F_FileReadString>, 0},
    {"file_read_real", Function_Bind<F_FileReadReal>, 0},
    {"file_readln", Function_Bind<F_FileReadln>, 0},
    {"file_write_string", Function_Bind<F_FileWriteString>, 1},
    {"file_write_real", Function_Bind<F_FileWriteReal>, 1},
    {"file_writeln", Function_Bind<F_FileWriteln>, 0},
    {"file_bin_open", Function_Bind<F_FileBinOpen>, 2},
    {"file_bin_rewrite", Function_Bind<F_FileBinRewrite>, 1},
    {"file_bin_close", Function_Bind<F_FileBinClose>, 1},
    {"file_bin_position", Function_Bind<F_FileBinPosition>, 1},
    {"file_bin_size", Function_Bind<F_FileBinSize>, 1},
    {"file_bin_seek", Function_Bind<F_FileBinSeek>, 2},
    {"file_bin_read_byte", Function_Bind<F_FileBinReadByte>, 1},
    {"file_bin_write_byte", Function_Bind<F_FileBinWriteByte>, 2},
    {"file_find_first", Function_Bind<F_FileFindFirst>, 2},
    {"file_find_next", Function_Bind<F_FileFindNext>, 0},
    {"file_find_close", Function_Bind<F_FileFindClose>, 0},
};

}  // namespace

void Function_File_Init() {
  FileSlots_CloseAll();
  // The slot built-ins are registered first, then the four parts from their own files. A new part
  // belongs at its place in this sequence, since the calls here set the order of the family.
  Function_RegisterTable(kFileBuiltIns);
  Function_FileSystem_Register();
  Function_Ini_Register();
  Function_Http_Register();
  Function_FileJson_Register();
}

// The steps depend on each other from the HTTP stop onwards: transfers and waiting buffer saves
// still need the asynchronous list, so it has to outlive both.
void Function_File_Quit() {
  FileSlots_CloseAll();
  Function_Ini_Quit();
  LoadSave_HttpQuit();  // no worker may write into a record once the list goes
  // Buffer saves still waiting are written before the list goes (nothing else would write them).
  Buffer_AsyncFree();
  // Freeing the list does not run what is left in it, so anything that must still reach the disk
  // has to be written before this call.
  Async_FreeAll();
}
