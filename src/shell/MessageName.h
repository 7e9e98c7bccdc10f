// Readable names of window message numbers, for message traces.
#pragma once

// Size of the buffer messageName writes into: 48 characters and a NUL.
#define MESSAGE_NAME_BUFFER 49

// Writes the message's symbolic name ("WM_LBUTTONDOWN") or a description of
// its range ("WM_USER message 0404") into buffer, which holds at least
// MESSAGE_NAME_BUFFER bytes; longer text is cut. Returns buffer.
char *messageName(unsigned int message, char *buffer);
