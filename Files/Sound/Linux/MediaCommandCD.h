// The CD device ("cdaudio") of the media command layer, and the word tests its parser shares with it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// The words from the index on are exactly the expected ones (case ignored).
bool MediaCommand_WordsAre(const std::vector<std::string>& words, size_t from, std::initializer_list<const char*> expected);
// A count of up to nine decimal digits.
bool MediaCommand_ParseCount(const std::string& text, int32_t* out);

// A command to "cdaudio" (its words, the verb lowered, "wait" taken off): a MediaCommandError.
int32_t MediaCommand_Cd(const std::string& verb, const std::vector<std::string>& words, std::string* reply);
// Stops the CD and closes the drive.
void MediaCommand_CdClose();
