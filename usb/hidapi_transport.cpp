#include "usb/hidapi_transport.h"

#include <hidapi/hidapi.h>

#include <cstring>

namespace rkv {

HidapiFunctions LibraryHidapi() {
    return {hid_init,   hid_exit,          hid_open,         hid_enumerate, hid_free_enumeration,
            hid_set_nonblocking, hid_write, hid_read_timeout, hid_close};
}

HidapiTransport::~HidapiTransport() { close(); }

bool HidapiTransport::init() { return hid_.init() == 0; }

OpenResult HidapiTransport::open(uint16_t vendorId, uint16_t productId) {
    close();
    device_ = hid_.open(vendorId, productId, nullptr);
    if (device_) return OpenResult::Opened;
    // A device that is listed but cannot be opened is there without access rights.
    hid_device_info* list = hid_.enumerate(vendorId, productId);
    const bool present = list != nullptr;
    hid_.freeEnumeration(list);
    return present ? OpenResult::NoPermission : OpenResult::NotFound;
}

void HidapiTransport::setNonBlocking(bool nonBlocking) {
    if (device_) hid_.setNonblocking(device_, nonBlocking ? 1 : 0);
}

int HidapiTransport::write(const uint8_t* data, size_t length) {
    if (!device_) return -1;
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
    close();
    hid_.exit();
}

}  // namespace rkv
