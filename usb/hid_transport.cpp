/*
 * Tries each known vendor and product id in turn and keeps the first device that opens. If none
 * opens, any refused open turns NotFound into NoPermission.
 */
#include "usb/hid_transport.h"

namespace rkv {

OpenResult OpenModule(HidTransport& transport) {
    bool denied = false;
    for (const DeviceIdentity& id : kDeviceIdentities) {
        const OpenResult result = transport.open(id.vendorId, id.productId);
        if (result == OpenResult::Opened) return result;
        if (result == OpenResult::NoPermission) denied = true;
    }
    return denied ? OpenResult::NoPermission : OpenResult::NotFound;
}

}  // namespace rkv
