#pragma once

// Only the stand-in knows this request. Its output is the block that the driver holds, if any.
#define IOCTL_SANDBOX_READ_BACK 0x222400
