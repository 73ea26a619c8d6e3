#include "usb/hidapi_transport.h"

#include <hidapi/hidapi.h>

namespace rkv {

HidapiTransport::~HidapiTransport() { close(); }

bool HidapiTransport::init() { return hid_init() == 0; }

OpenResult HidapiTransport::open(uint16_t vendorId, uint16_t productId) {
    close();
    device_ = hid_open(vendorId, productId, nullptr);
    if (device_) return OpenResult::Opened;
    // A device that is listed but cannot be opened is there without access rights.
    hid_device_info* list = hid_enumerate(vendorId, productId);
    const bool present = list != nullptr;
    hid_free_enumeration(list);
    return present ? OpenResult::NoPermission : OpenResult::NotFound;
}

void HidapiTransport::setNonBlocking(bool nonBlocking) {
    if (device_) hid_set_nonblocking(device_, nonBlocking ? 1 : 0);
}

int HidapiTransport::write(const uint8_t* data, size_t length) {
    if (!device_) return -1;
    return hid_write(device_, data, length);
}

int HidapiTransport::readTimeout(uint8_t* data, size_t length, int milliseconds) {
    if (!device_) return -1;
    return hid_read_timeout(device_, data, length, milliseconds);
}

void HidapiTransport::close() {
    if (device_) {
        hid_close(device_);
        device_ = nullptr;
    }
}

void HidapiTransport::exit() {
    close();
    hid_exit();
}

}  // namespace rkv
