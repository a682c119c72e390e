/*
 * Picks the detail by the call first and the code second, because one code can be worded
 * differently: 6 has one text for Open and another for the rest. The texts are constants, so a
 * caller never frees them.
 */
#include "study/DeviceMessages.h"

namespace {

const char kInvalidHandle[] = "Specified device handle is invalid.";
const char kNoDriver[] = "No device driver is present.";
const char kNoMemory[] = "Unable to allocate or lock memory.";

// The codes are the MMSYSERR_ and WAVERR_ numbers of the Windows multimedia API, such as 32 for
// WAVERR_BADFORMAT.
const char* OpenDetail(unsigned code) {
    switch (code) {
        case 2: return " Z - Specified device identifier is out of range.";
        case 4: return "Specified resource is already allocated.";
        case 6: return " Z - No device driver is present.";
        case 7: return " Z - Unable to allocate or lock memory.";
        case 32: return " Z - Attempted to open with an unsupported waveform-audio format.";
        default: return "";
    }
}

const char* CommonDetail(unsigned code) {
    switch (code) {
        case 5: return kInvalidHandle;
        case 6: return kNoDriver;
        case 7: return kNoMemory;
        default: return "";
    }
}

}  // namespace

const char* DeviceErrorDetail(DeviceCall call, unsigned code) {
    switch (call) {
        case DeviceCall::Open: return OpenDetail(code);
        case DeviceCall::Prepare: return CommonDetail(code);
        case DeviceCall::Write:
            // Each call's own code is tested before the shared list: 34 gets this text for Write,
            // but an empty one for Close.
            return code == 34 ? "The buffer pointed to by the pwh parameter hasn't been prepared." : CommonDetail(code);
        case DeviceCall::Reset:
            return code == 8 ? "Specified device is synchronous and does not support pausing." : CommonDetail(code);
        case DeviceCall::Close: return code == 33 ? "There are still buffers in the queue." : CommonDetail(code);
    }
    return "";
}
