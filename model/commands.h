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

// What a command does on the link, for the worker and the window alike.
enum class CommandKind : uint8_t {
    Read,          // reads one record in chunks
    Identity,      // USB_ReadSoftwareCode: one answer with the module's code
    RecordWrite,   // writes one record in chunks
    Short,         // one request with a short payload
    Firmware,      // erase, block, finish of an update
    Restart,       // USB_Reboot
    WriteAll,      // the write-all sequence of every configuration record
    Notification,  // never requested: the poll phases and USB_Error
};

// The record a command reads or writes, or (the calibration commands) has
// the module change; the same slot names the current record, its exchange
// buffer and the simulated module's copy (RecordIn in model/device_model.h).
enum class RecordSlot : uint8_t {
    None,
    Status,        // StatusBlock
    Ethernet,      // EthernetBlock
    Avsnc,         // AvsncBlock, the identity record
    Wdr,           // WdrBlock
    Sntp,          // SntpBlock
    Appointments,  // AppointmentsBlock
    Calibrate,     // CalibrateBlock: the T and AI settings and the output calibration
    TIns,          // the CalibrateBlock's TInsBlock
    AIns,          // the CalibrateBlock's AInsBlock
    Comment,       // the AvsncBlock's comment field
    Serial,        // the AvsncBlock's serial number: year, month, number
};

// One row of the command table.
struct CommandInfo {
    int32_t code;
    const char* name;       // as the status label shows it ("USB_ReadStatus")
    CommandKind kind;
    bool configuration;     // writes a record a configuration holds
    bool shown;             // the main window shows its notifications
    RecordSlot record = RecordSlot::None;
};

// The row of a code; nullptr for a code the link does not know.
const CommandInfo* FindCommand(int32_t code);

// The name of a command as the status label shows it ("USB_ReadStatus");
// nullptr for a code that has no name.
const char* UsbCommandName(int32_t code);

// The record slot of a command; None for a code without one.
RecordSlot CommandRecord(int32_t code);

// Questions answered from the table.
bool IsReadCommand(int32_t code);
// The writes of one record: the configuration records and the serial number.
bool IsWriteCommand(int32_t code);
bool IsShortCommand(int32_t code);
// Whether a command writes one of the module's configuration records
// (Ethernet, T and AI settings, comment, WDR, SNTP, appointments).
bool IsRecordWrite(int32_t code);
// A command the worker carries out when it is requested.
bool IsKnownCommand(int32_t code);
// Whether the main window shows the command's notifications.
bool IsShownCommand(int32_t code);

// Menu command that switches simulation mode on; the worker posts it when the
// user accepts its offer of simulation.
inline constexpr int kCmdSimulationOn = 32793;
inline constexpr int kCmdSimulationOff = 32795;

}  // namespace rkv
