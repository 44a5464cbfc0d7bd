#pragma once

// Makes standard output and standard error reach the terminal that started
// the program, for the answers of the command line (--help, --version).
// A windowed Windows program has no console of its own: it borrows the one
// of the shell that started it, and writes UTF-8 there. Elsewhere the
// terminal is already connected and nothing needs doing.
void attachParentConsole();
