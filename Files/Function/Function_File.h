// The file family of built-ins: text and binary file slots and the older text file, the file-name search,
// file-system operations and file names, program start, the registry store, ini files, JSON, unzip and the
// command-line parameters.
#pragma once

// Closes every slot left from an earlier run, then registers the family in its order.
void Function_File_Init();
// Shut-down: closes every file slot, writes an ini left open when it was changed, stops the HTTP transfers
// still running, lets the buffers write their saves still waiting, and frees the requests still in the
// asynchronous list without running them.
void Function_File_Quit();

// The family's parts, registered by Function_File_Init in its order.
void Function_FileSystem_Register();
void Function_Ini_Register();
void Function_Http_Register();
void Function_FileJson_Register();
void Function_Ini_Quit();
