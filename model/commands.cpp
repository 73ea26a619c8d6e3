/*
 * Answers every question about a command code from one constant table, one row per code with its
 * kind, its configuration and shown flags and its record slot. Each query finds the code's row by
 * a linear scan and reads one field. A code absent from the table gives null, None or false.
 */
#include "model/commands.h"

namespace rkv {

namespace {

using K = CommandKind;
using S = RecordSlot;

// Every command of the link, in code order.
constexpr CommandInfo kCommands[] = {
    {USB_ReadStatus, "USB_ReadStatus", K::Read, false, true, S::Status},
    {USB_ReadEthernet, "USB_ReadEthernet", K::Read, false, true, S::Ethernet},
    {USB_ReadAVSNC, "USB_ReadAVSNC", K::Read, false, true, S::Avsnc},
    {USB_ReadWDR, "USB_ReadWDR", K::Read, false, true, S::Wdr},
    {USB_ReadSNTP, "USB_ReadSNTP", K::Read, false, true, S::Sntp},
    {USB_ReadSoftwareCode, "USB_ReadSoftwareCode", K::Identity, false, true},
    {USB_SetClock, "USB_SetClock", K::Short, false, false},
    {USB_Reboot, "USB_Reboot", K::Restart, false, false},
    {USB_SetAOut1, "USB_SetAOut1", K::Short, false, true},
    {USB_SetAOut2, "USB_SetAOut2", K::Short, false, true},
    {USB_SetAOut3, "USB_SetAOut3", K::Short, false, true},
    {USB_SetAOut4, "USB_SetAOut4", K::Short, false, true},
    {USB_WriteEthernet, "USB_WriteEthernet", K::RecordWrite, true, false, S::Ethernet},
    {USB_WriteTIns, "USB_WriteTIns", K::RecordWrite, true, true, S::TIns},
    {USB_WriteAIns, "USB_WriteAIns", K::RecordWrite, true, true, S::AIns},
    {USB_WriteComment, "USB_WriteComment", K::RecordWrite, true, false, S::Comment},
    {USB_WriteWDR, "USB_WriteWDR", K::RecordWrite, true, false, S::Wdr},
    {USB_WriteSNTP, "USB_WriteSNTP", K::RecordWrite, true, true, S::Sntp},
    {USB_ReadAppointments, "USB_ReadAppointments", K::Read, false, true, S::Appointments},
    {USB_WriteAppointments, "USB_WriteAppointments", K::RecordWrite, true, false, S::Appointments},
    {USB_WriteSerialNumber, "USB_WriteSerialNumber", K::RecordWrite, false, false, S::Serial},
    {USB_ReadCalibrate, "USB_ReadCalibrate", K::Read, false, true, S::Calibrate},
    {USB_CalibrateChannel, "USB_CalibrateChannel", K::Short, false, true, S::Calibrate},
    {USB_DefaultADC, "USB_DefaultADC", K::Short, false, true, S::Calibrate},
    {USB_DefaultDAC, "USB_DefaultDAC", K::Short, false, true, S::Calibrate},
    {USB_EraseFlash, "USB_EraseFlash", K::Firmware, false, true},
    {USB_WriteBlock, "USB_WriteBlock", K::Firmware, false, true},
    {USB_FinishUpdate, "USB_FinishUpdate", K::Firmware, false, false},
    {USB_PollBeforeUpdate, "USB_PollBeforeUpdate", K::Notification, false, false},
    {USB_PollAfterRestart, "USB_PollAfterRestart", K::Notification, false, false},
    {USB_PollAfterRestore, "USB_PollAfterRestore", K::Notification, false, false},
    {USB_WriteAll, "USB_WriteAll", K::WriteAll, false, true},
    {USB_Error, "USB_Error", K::Notification, false, false},
};

// False both for a code absent from the table and for one of another kind; for example, Is(198,
// K::Read) is false because 198 is a Notification.
bool Is(int32_t code, CommandKind kind) {
    const CommandInfo* info = FindCommand(code);
    return info != nullptr && info->kind == kind;
}

}  // namespace

// Scans the table's rows in order; the pointer returned points into the constant table, so it
// stays valid for the whole run.
const CommandInfo* FindCommand(int32_t code) {
    for (const CommandInfo& info : kCommands)
        if (info.code == code) return &info;
    return nullptr;
}

const char* UsbCommandName(int32_t code) {
    const CommandInfo* info = FindCommand(code);
    return info != nullptr ? info->name : nullptr;
}

// Rows that give no slot, such as USB_ReadSoftwareCode or USB_Reboot, take the field's default
// None, as does an unknown code.
RecordSlot CommandRecord(int32_t code) {
    const CommandInfo* info = FindCommand(code);
    return info != nullptr ? info->record : RecordSlot::None;
}

bool IsReadCommand(int32_t code) { return Is(code, K::Read); }
// Goes by kind, not by the configuration flag: USB_WriteSerialNumber (63) counts here but not in
// IsRecordWrite.
bool IsWriteCommand(int32_t code) { return Is(code, K::RecordWrite); }
bool IsShortCommand(int32_t code) { return Is(code, K::Short); }

// The poll phases 198 to 200 and USB_Error are in the table only as notifications, so they give
// false here, like an unknown code.
bool IsKnownCommand(int32_t code) {
    const CommandInfo* info = FindCommand(code);
    return info != nullptr && info->kind != K::Notification;
}

bool IsRecordWrite(int32_t code) {
    const CommandInfo* info = FindCommand(code);
    return info != nullptr && info->configuration;
}

// USB_SetClock, USB_Reboot and USB_Error, for example, have shown false.
bool IsShownCommand(int32_t code) {
    const CommandInfo* info = FindCommand(code);
    return info != nullptr && info->shown;
}

}  // namespace rkv
