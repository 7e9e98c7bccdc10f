// Commands: the one table that says for each command (numbered in
// app/commands/CommandIds.h) its menu text, what its parameter carries, the
// handler that runs it and the tests that grey or check its menu item. Menus, keys and the window
// procedure all read this table, so a command cannot be on a menu yet missing from the dispatch.
//
// A command arrives as WM_COMMAND with its number and an optional parameter;
// a String or a still passed in the parameter belongs to whoever handles the
// command, and the dispatch frees it for a command without a handler.
#pragma once

#include "app/commands/CommandIds.h"
#include "shell/Window.h"

#include <cstdint>

class QWidget;
struct PanView;

// What a command's parameter carries.
enum CommandParameter {
  PARAMETER_NONE = 0,   // nothing, or a number
  PARAMETER_STRING = 1, // a String or null, freed by the handler
  PARAMETER_STILL = 2,  // a held still or null, freed by the handler
};

// What a handler asks of the dispatch afterwards.
enum { COMMAND_DONE = 0, COMMAND_DEFAULT = 1 };

struct Command {
  int id;                     // ID_...
  const char *name;           // "ID_PANOPEN"
  const char *text;           // menu text with the key after a tab, or null
  CommandParameter parameter; // what the parameter carries
  int (*run)(PanView *view,
             intptr_t parameter); // COMMAND_DONE or COMMAND_DEFAULT; null until built
  bool (*enabled)(PanView *view); // null: enabled whenever it has a handler
  bool (*checked)(PanView *view); // null: never checked
};

// The entry of a command number, or null for a number the table lacks.
const Command *findCommand(int id);

// The whole table, count entries.
const Command *getCommands(int *count);

// Runs the command for the view whose window is handle: the handler with the
// parameter, or, for a command without a handler or outside the table, the
// default processing (after freeing a String or still parameter). Returns
// the message's result.
intptr_t runAppCommand(QWidget *handle, PanView *view, int id, intptr_t parameter);

// True when the command has a handler and its enabled test (if any) passes.
bool isCommandEnabled(const Command *command, PanView *view);

// Frees a String or still parameter of the command; nothing for others.
void dropCommandParameter(int id, intptr_t parameter);
