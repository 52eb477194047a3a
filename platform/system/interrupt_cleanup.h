// What a run leaves when a signal ends it: nothing. Temporaries are nameless where the file
// system allows (a killed run then leaves no file at all); the named ones of other file systems
// are removed here, the progress line is erased, and the run ends with the status shells give a
// run ended by that signal (128 + its number: 130 for SIGINT, 143 for SIGTERM).
#pragma once

namespace tvx {

/// Installs the handler for SIGINT, SIGTERM, SIGHUP and SIGQUIT (once; later calls do nothing).
void InstallInterruptCleanup();

}  // namespace tvx
