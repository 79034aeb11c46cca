#pragma once

// The embedded web engine's sandbox refuses to start in a process running as
// root. Turns it off for such a process only (before the engine starts);
// true when it did.
bool disableWebEngineSandboxForRoot();
