// PLDEBUG: the in-process half of the interactive debugger.
