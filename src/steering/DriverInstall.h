#pragma once

// The driver's service and file. All three need administrative rights to change anything, block their
// caller and keep no state.

// Installs and starts the driver unless it runs; a running one is never replaced. Logs a failed copy.
bool EnsureDriverService();

// Stops the driver, brings its file up to date and starts it. Nothing is undone after a failure.
bool InstallDriver();

// Asks the driver to stop, without waiting, and removes its service and file. True when neither exists.
bool UninstallDriver();
