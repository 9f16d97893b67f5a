// Placeholder bodies for units that are not built yet. They are weak, so the real
// unit's definitions replace them at link time; a unit deletes its stubs file once
// it is complete.
#pragma once
#define VTR2_STUB __attribute__((weak))
