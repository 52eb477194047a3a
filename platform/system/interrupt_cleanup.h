// What a run leaves when a signal ends it: nothing. Temporaries are nameless where the file
// system allows (a killed run then leaves no file at all); the named ones of other file systems
// are removed here, the progress line is erased, and the signal then ends the run as it would
// have without the handler, so the parent (a shell loop) sees the signal.
#pragma once

namespace tvx {

/// Installs the handler for SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGXFSZ (once; later calls do
/// nothing).
void InstallInterruptCleanup();

}  // namespace tvx
