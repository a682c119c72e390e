#pragma once
// The texts that report a failed wave-device call: an English detail chosen by the result code.

enum class DeviceCall { Open, Prepare, Write, Reset, Close };

// The detail appended after the call's own first line; empty for a code not listed for the call.
const char* DeviceErrorDetail(DeviceCall call, unsigned resultCode);
