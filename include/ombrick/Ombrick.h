#pragma once

// Everything that a host needs to load and drive Ombrick.dll.
//
// The binary interface, for 32-bit Windows:
// - The exports, every operation of IVelkPlugin and IVelkHost, and RouterMessageCallback are __stdcall. The
//   tunnel library's entry points are __cdecl.
// - Neither interface has a virtual destructor or overloads, so a slot's place is its place in the declaration
//   under every compiler.
// - IVelkHost lists only the four operations that the module calls. A host with further operations before or
//   between them needs placeholders there, and a rebuilt module.
// - Everything may be called on any thread, also from inside SendRouterMessage. No exception comes back out.

#include <windows.h>

#include "IVelkHost.h"
#include "IVelkPlugin.h"
#include "RouterMessages.h"

// The export table holds the decorated names, such as "_GetPluginObject@8".
extern "C" {

// Hands out the one plug-in object and counts a reference. `*plugin` is written only with S_OK; the failures
// are E_POINTER, E_NOINTERFACE and E_FAIL.
HRESULT __stdcall GetPluginObject(const IID* iid, IVelkPlugin** plugin);

// Gives a reference back; S_OK also for a foreign identifier. The last one stops nothing: call Stop first.
HRESULT __stdcall ReleasePluginObject(const IID* iid);

// S_OK when no reference is held, otherwise E_FAIL. The host must let its own calls into the module return
// before it frees the DLL; the worker keeps the DLL loaded by itself.
HRESULT __stdcall PluginCanUnloadNow();

// Put the driver in place or remove it: S_OK or E_FAIL. They need administrative rights but no plug-in object.
HRESULT __stdcall Install();
HRESULT __stdcall Uninstall();
}
