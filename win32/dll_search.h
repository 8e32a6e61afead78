// What every Windows program of ours does before anything else: DLLs that
// the system loads on its behalf come from the system folder only, never
// from the folder the program was started from (a Downloads folder, a USB
// stick) or the current folder, where anyone may have left a DLL of a
// common name.
#pragma once

// Run-time half, for DLLs loaded once the program runs (the shell, MCI and
// theming load some). The image's half, for the DLLs the loader resolves
// before the first line, is its load configuration (load_config.cpp).
void RestrictDllSearchToSystemFolder();
