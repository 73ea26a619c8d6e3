/*
 * Wraps the hidapi library behind a table of function pointers, so HidapiTransport can open, write
 * to and read from one HID device, and EnumerateModules can list connected modules. Calls to init,
 * exit, open and enumerate in this file run under one file-level mutex; reads, writes and close do
 * not. open() first closes any device it holds. It then opens either the first device with the
 * identity or, after bindToPath, only the bound path. When an open fails, an enumeration decides
 * between NoPermission and NotFound.
 */
#include "usb/hidapi_transport.h"

#if __has_include(<hidapi/hidapi.h>)
#include <hidapi/hidapi.h>
#else
#include <hidapi.h>  // hidapi's CMake package puts its folder on the include path
#endif

#include <algorithm>
#include <cstring>
#include <mutex>

namespace rkv {

namespace {

// hidapi's library-wide calls (init, exit, enumerate, open) share its global
// error text, which is not guarded; transports on several threads (one
// worker per module in the command-line tool) make them one at a time.
std::mutex g_libraryMutex;

}  // namespace

HidapiFunctions LibraryHidapi() {
    return {hid_init,   hid_exit,          hid_open,         hid_enumerate, hid_free_enumeration,
            hid_set_nonblocking, hid_write, hid_read_timeout, hid_close, hid_open_path};
}

HidapiTransport::~HidapiTransport() { close(); }

bool HidapiTransport::init() {
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    return hid_.init() == 0;
}

// Whatever is held is closed first, so reopening never leaks a handle. A bound transport goes only
// through openBound and never falls back to the first device with the identity.
OpenResult HidapiTransport::open(uint16_t vendorId, uint16_t productId) {
    close();
    if (!boundPath_.empty()) return openBound(vendorId, productId);
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    device_ = hid_.open(vendorId, productId, nullptr);
    if (device_) return OpenResult::Opened;
    // A device that is listed but cannot be opened is there without access rights.
    hid_device_info* list = hid_.enumerate(vendorId, productId);
    // enumerate gives null when nothing matches, so any list at all means the device exists but
    // refused to open.
    const bool present = list != nullptr;
    hid_.freeEnumeration(list);
    return present ? OpenResult::NoPermission : OpenResult::NotFound;
}

void HidapiTransport::bindToPath(const std::string& path, uint16_t vendorId, uint16_t productId) {
    close();
    boundPath_ = path;
    boundIdentity_ = {vendorId, productId};
}

OpenResult HidapiTransport::openBound(uint16_t vendorId, uint16_t productId) {
    // Any identity other than the bound one gives NotFound without calling the library, so asking
    // under another identity reaches no device.
    if (vendorId != boundIdentity_.vendorId || productId != boundIdentity_.productId) return OpenResult::NotFound;
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    device_ = hid_.openPath(boundPath_.c_str());
    if (device_) return OpenResult::Opened;
    // Still listed under its path: there without access rights.
    hid_device_info* list = hid_.enumerate(vendorId, productId);
    bool present = false;
    // Entries with a null path are skipped, and the loop stops at the first entry whose path
    // equals the bound one.
    for (hid_device_info* d = list; d != nullptr && !present; d = d->next)
        present = d->path != nullptr && boundPath_ == d->path;
    hid_.freeEnumeration(list);
    return present ? OpenResult::NoPermission : OpenResult::NotFound;
}

void HidapiTransport::setNonBlocking(bool nonBlocking) {
    if (device_) hid_.setNonblocking(device_, nonBlocking ? 1 : 0);
}

int HidapiTransport::write(const uint8_t* data, size_t length) {
    if (!device_) return -1;
    // Reports of kOutputReportLength bytes or more go out unchanged. A 6-byte argument report, for
    // example, is copied into a zeroed 64-byte buffer, and the result counts 64, not 6.
    if (length >= kOutputReportLength) return hid_.write(device_, data, length);
    unsigned char report[kOutputReportLength] = {};
    std::memcpy(report, data, length);
    return hid_.write(device_, report, kOutputReportLength);
}

int HidapiTransport::readTimeout(uint8_t* data, size_t length, int milliseconds) {
    if (!device_) return -1;
    return hid_.readTimeout(device_, data, length, milliseconds);
}

void HidapiTransport::close() {
    if (device_) {
        hid_.close(device_);
        device_ = nullptr;
    }
}

void HidapiTransport::exit() {
    // The device is closed before hid_exit so that no handle outlives the library.
    close();
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    hid_.exit();
}

std::vector<HidDeviceEntry> EnumerateModules(const HidapiFunctions& hid) {
    std::vector<HidDeviceEntry> modules;
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    // hid_init runs on every call and is not undone here; if it fails, the list is empty.
    if (hid.init() != 0) return modules;
    for (const DeviceIdentity& id : kDeviceIdentities) {
        std::vector<HidDeviceEntry> found;
        hid_device_info* list = hid.enumerate(id.vendorId, id.productId);
        for (hid_device_info* d = list; d != nullptr; d = d->next) {
            // One entry per device, however many interfaces it lists.
            if (d->path == nullptr) continue;
            // Duplicates are only checked within the current identity's list, which removes the
            // extra interface entries of one device.
            const bool seen =
                std::any_of(found.begin(), found.end(), [&](const HidDeviceEntry& e) { return e.path == d->path; });
            if (!seen) found.push_back({d->path, id.vendorId, id.productId});
        }
        hid.freeEnumeration(list);
        std::sort(found.begin(), found.end(), [](const HidDeviceEntry& a, const HidDeviceEntry& b) {
            // Shorter paths sort first and equal lengths compare as text, so hidraw2 precedes
            // hidraw10, where a plain string compare would reverse them.
            if (a.path.size() != b.path.size()) return a.path.size() < b.path.size();
            return a.path < b.path;
        });
        // Appending per identity keeps kDeviceIdentities order across the whole list.
        modules.insert(modules.end(), found.begin(), found.end());
    }
    return modules;
}

bool HidLayerStarts(const HidapiFunctions& hid) {
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    return hid.init() == 0;
}

}  // namespace rkv
