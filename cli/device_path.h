// Device paths as the HID layer lists them and as a user types them after
// --device: "/dev/hidraw3" on Linux, a device interface path such as
// "\\?\hid#vid_0483&pid_5750#7&1c3f2a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}"
// on Windows.
#pragma once

#include <QString>

namespace rkv::cli {

// Whether the two paths name the same device. Windows device interface paths
// ("\\?\..." or "\\.\...") are compared without regard to case, as Windows
// does (the HID layer lists them in lower case, Windows' own tools show them
// in upper case); other paths must match exactly.
bool SameDevicePath(const QString& listed, const QString& typed);

// A short name of the device for output file names: the instance part of a
// Windows device interface path, the last part of another path; only
// letters, digits, '_', '.' and '-' (anything else becomes '_').
QString DeviceNameForFile(const QString& path);

// The order of device paths: "/dev/hidraw2" before "/dev/hidraw10", digits
// compared as numbers.
bool NaturalLess(const QString& a, const QString& b);

}  // namespace rkv::cli
