// Checks arbitrary bytes as a configuration file, in memory (the file read in
// front of the checks is a thin step). A load must either fail with one
// message and leave the model as it was, or succeed without a message and
// hold exactly the file's records.
#include <cstring>

#include "app/config_file.h"
#include "model/device_model.h"
#include "tools/emulator/quiet_prompts.h"

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

template <typename Record>
bool Holds(const Record& record, const uint8_t* bytes) {
    return std::memcmp(&record, bytes, sizeof(Record)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace rkv;
    static DeviceModel model;
    static const QString path = QStringLiteral("input.cfg");

    model.SimulationMode = static_cast<int32_t>(size & 1);
    const SimulatedModule simulatedBefore = model.simulated;
    const CalibrateBlock calibrateBefore = model.calibrate;
    QuietPrompts prompts;
    const bool loaded = LoadConfigurationBytes(model, prompts, path, data, size);

    Check(prompts.shown == (loaded ? 0 : 1));
    if (!loaded) {
        Check(std::memcmp(&model.calibrate, &calibrateBefore, sizeof(CalibrateBlock)) == 0);
        Check(std::memcmp(&model.simulated, &simulatedBefore, sizeof(SimulatedModule)) == 0);
        return 0;
    }
    Check(size >= kConfigFileSize);
    Check(Holds(model.ConfigEthernet, data + offsetof(ConfigFileImage, ethernet)));
    Check(Holds(model.sntp, data + offsetof(ConfigFileImage, sntp)));
    Check(Holds(model.wdr, data + offsetof(ConfigFileImage, wdr)));
    Check(Holds(model.calibrate, data + offsetof(ConfigFileImage, calibrate)));
    Check(std::memcmp(model.avsnc.comment, data + offsetof(ConfigFileImage, comment), 48) == 0);
    Check(model.simulated.avsnc.spare7 == simulatedBefore.avsnc.spare7);
    return 0;
}
