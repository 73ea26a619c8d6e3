// Command codes of the USB link: the same number on the wire, in requests and
// in notifications.
#pragma once

#include <cstdint>

namespace rkv {

enum UsbCommand : int32_t {
    USB_None = 0,
    USB_ReadStatus = 1,
    USB_ReadEthernet = 8,
    USB_ReadAVSNC = 11,
    USB_ReadWDR = 12,
    USB_ReadSNTP = 13,
    USB_ReadSoftwareCode = 15,
    USB_SetClock = 17,
    USB_Reboot = 23,
    USB_SetAOut1 = 24,
    USB_SetAOut2 = 25,
    USB_SetAOut3 = 26,
    USB_SetAOut4 = 27,
    USB_WriteEthernet = 40,
    USB_WriteTIns = 41,
    USB_WriteAIns = 42,
    USB_WriteComment = 43,
    USB_WriteWDR = 44,
    USB_WriteSNTP = 45,
    USB_ReadAppointments = 49,
    USB_WriteAppointments = 50,
    USB_WriteSerialNumber = 63,
    USB_ReadCalibrate = 80,
    USB_CalibrateChannel = 82,
    USB_DefaultADC = 83,
    USB_DefaultDAC = 84,
    USB_EraseFlash = 192,
    USB_WriteBlock = 193,
    USB_FinishUpdate = 196,
    USB_PollBeforeUpdate = 198,
    USB_PollAfterRestart = 199,
    USB_PollAfterRestore = 200,
    USB_WriteAll = 240,
    USB_Error = 255,
};

// The name of a command as the status label shows it ("USB_ReadStatus");
// nullptr for a code that has no name.
const char* UsbCommandName(int32_t code);

// Whether a command writes one of the module's configuration records
// (Ethernet, T and AI settings, comment, WDR, SNTP, appointments).
inline constexpr bool IsRecordWrite(int32_t code) {
    switch (code) {
    case USB_WriteEthernet:
    case USB_WriteTIns:
    case USB_WriteAIns:
    case USB_WriteComment:
    case USB_WriteWDR:
    case USB_WriteSNTP:
    case USB_WriteAppointments:
        return true;
    default:
        return false;
    }
}

// Menu command that switches simulation mode on; the worker posts it when the
// user accepts its offer of simulation.
inline constexpr int kCmdSimulationOn = 32793;
inline constexpr int kCmdSimulationOff = 32795;

}  // namespace rkv
