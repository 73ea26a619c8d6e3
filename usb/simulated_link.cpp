#include "usb/simulated_link.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace rkv {

namespace {

// The Ethernet record as the simulated module answers it: its Modbus address
// and byte 19 are kept in the simulated identity record.
EthernetBlock AssembleSimulatedEthernet(const SimulatedModule& sim) {
    EthernetBlock emb = sim.ethernet;
    emb.rtuAddress = sim.avsnc.spare7;
    emb.spare19 = sim.avsnc.spare6;
    return emb;
}

void SpreadSimulatedEthernet(SimulatedModule& sim, const EthernetBlock& ethernet) {
    sim.ethernet = ethernet;
    sim.avsnc.spare7 = ethernet.rtuAddress;
    sim.avsnc.spare6 = ethernet.spare19;
}

}  // namespace

bool SimulatedLink::identify(std::optional<Identity>& answer) {
    answer.reset();
    return true;
}

bool SimulatedLink::readRecord(int32_t code, std::span<uint8_t> out, size_t& size) {
    // A configuration load on the user-interface thread writes the simulated
    // module too; the lock keeps a record from being copied half old, half new.
    std::lock_guard<std::mutex> lock(model_.ExchangeLock);
    const RecordSlot slot = CommandRecord(code);
    EthernetBlock ethernet{};
    RecordBytes from = RecordIn(model_.simulated, slot);
    if (slot == RecordSlot::Ethernet) {
        ethernet = AssembleSimulatedEthernet(model_.simulated);
        from = RecordBytes{reinterpret_cast<uint8_t*>(&ethernet), sizeof ethernet};
    }
    if (from.data == nullptr || from.size > out.size()) return false;
    size = from.size;
    std::memcpy(out.data(), from.data, size);
    return true;
}

bool SimulatedLink::writeRecord(int32_t code, std::span<const uint8_t> bytes) {
    // Only record writes change the simulated module; a firmware block is taken and dropped.
    if (!IsWriteCommand(code)) return true;
    std::lock_guard<std::mutex> lock(model_.ExchangeLock);
    const RecordSlot slot = CommandRecord(code);
    if (slot == RecordSlot::Ethernet) {
        EthernetBlock ethernet{};
        std::memcpy(&ethernet, bytes.data(), std::min(bytes.size(), sizeof ethernet));
        SpreadSimulatedEthernet(model_.simulated, ethernet);
        return true;
    }
    const RecordBytes to = RecordIn(model_.simulated, slot);
    if (to.data != nullptr) std::memcpy(to.data, bytes.data(), std::min(bytes.size(), to.size));
    return true;
}

bool SimulatedLink::writeSequence(std::span<const RecordWrite> records,
                                  const std::function<void(uint8_t code)>& written) {
    for (const RecordWrite& record : records) {
        writeRecord(record.code, {static_cast<const uint8_t*>(record.data), record.size});
        written(record.code);
    }
    // A write of every record leaves the simulated module to be read again
    // from the start, its firmware version included.
    ResetLinkState(model_);
    return true;
}

}  // namespace rkv
