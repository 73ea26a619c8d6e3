#include "model/commands.h"

namespace rkv {

const char* UsbCommandName(int32_t code) {
    switch (code) {
    case USB_ReadStatus: return "USB_ReadStatus";
    case USB_ReadEthernet: return "USB_ReadEthernet";
    case USB_ReadAVSNC: return "USB_ReadAVSNC";
    case USB_ReadWDR: return "USB_ReadWDR";
    case USB_ReadSNTP: return "USB_ReadSNTP";
    case USB_ReadSoftwareCode: return "USB_ReadSoftwareCode";
    case USB_SetClock: return "USB_SetClock";
    case USB_Reboot: return "USB_Reboot";
    case USB_SetAOut1: return "USB_SetAOut1";
    case USB_SetAOut2: return "USB_SetAOut2";
    case USB_SetAOut3: return "USB_SetAOut3";
    case USB_SetAOut4: return "USB_SetAOut4";
    case USB_WriteEthernet: return "USB_WriteEthernet";
    case USB_WriteTIns: return "USB_WriteTIns";
    case USB_WriteAIns: return "USB_WriteAIns";
    case USB_WriteComment: return "USB_WriteComment";
    case USB_WriteWDR: return "USB_WriteWDR";
    case USB_WriteSNTP: return "USB_WriteSNTP";
    case USB_ReadAppointments: return "USB_ReadAppointments";
    case USB_WriteAppointments: return "USB_WriteAppointments";
    case USB_WriteSerialNumber: return "USB_WriteSerialNumber";
    case USB_ReadCalibrate: return "USB_ReadCalibrate";
    case USB_CalibrateChannel: return "USB_CalibrateChannel";
    case USB_DefaultADC: return "USB_DefaultADC";
    case USB_DefaultDAC: return "USB_DefaultDAC";
    case USB_EraseFlash: return "USB_EraseFlash";
    case USB_WriteBlock: return "USB_WriteBlock";
    case USB_FinishUpdate: return "USB_FinishUpdate";
    case USB_PollBeforeUpdate: return "USB_PollBeforeUpdate";
    case USB_PollAfterRestart: return "USB_PollAfterRestart";
    case USB_PollAfterRestore: return "USB_PollAfterRestore";
    case USB_WriteAll: return "USB_WriteAll";
    case USB_Error: return "USB_Error";
    default: return nullptr;
    }
}

}  // namespace rkv
