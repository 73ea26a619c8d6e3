/*
 * Captures one module's identity and live state for status: the software code is loaded first,
 * then the records are copied together under the exchange lock.
 */
#include "cli/step_output.h"

#include <mutex>

namespace rkv::cli {

StatusSnapshot StatusSnapshot::of(const QString& device, DeviceModel& model) {
    StatusSnapshot s;
    s.device = device;
    s.softwareCode = model.SoftwareCode.load();
    std::lock_guard<std::mutex> lock(model.ExchangeLock);
    s.avsnc = model.avsnc;
    s.status = model.status;
    for (size_t i = 0; i < s.tInTypes.size(); ++i) s.tInTypes[i] = model.calibrate.tIns.t[i].sensorType;
    for (size_t i = 0; i < s.aInModes.size(); ++i) s.aInModes[i] = model.calibrate.aIns.a[i].mode;
    return s;
}

}  // namespace rkv::cli
