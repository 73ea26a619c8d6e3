// Small helpers shared by the comparison tests.
#pragma once

#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <clocale>
#include <cstring>

#include "operations/config_compare.h"
#include "model/parameter_catalogue.h"
#include "tools/emulator/module_emulator.h"

namespace rkv::test {

// The index of the catalogue row with this name; fails the test when none.
inline int RowIndex(const QString& name) {
    const auto& rows = ParameterCatalogue();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].name == name) return static_cast<int>(i);
    ADD_FAILURE() << "no catalogue row " << name.toStdString();
    return -1;
}

inline const ParameterRow& Row(const QString& name) { return ParameterCatalogue()[RowIndex(name)]; }

// A configuration with every record present and plausible values.
inline Configuration SampleConfiguration() {
    Configuration c;
    c.softwareCode = 0x8101;
    const uint8_t ip[4] = {192, 168, 1, 235};
    std::memcpy(c.ethernet.ip, ip, 4);
    const uint8_t mask[4] = {255, 255, 255, 0};
    std::memcpy(c.ethernet.mask, mask, 4);
    c.ethernet.rtuAddress = 48;
    c.ethernet.rtuSettings = 2;
    c.ethernet.bacnetPort = 47808;
    for (auto& t : c.tIns.t) {
        t.sensorType = 0;
        t.min = -70.0f;
        t.max = 200.0f;
    }
    for (auto& a : c.aIns.a) {
        a.mode = 2;
        a.highValue = 10.0f;
        a.min = -1.0f;
        a.max = 14.0f;
    }
    std::strcpy(c.comment, "Boiler room");
    c.sntp.autoTime = 1;
    std::strcpy(c.sntp.ntpServer, "pool.ntp.org");
    c.sntp.tzOffset = 10800;
    c.wdr.linkLossMask = 15;
    c.wdr.linkCheckMode = 1;
    c.wdr.linkLossTime = 30;
    c.wdr.bacnetLinkLossTime = 60;
    std::strcpy(c.appointments.text[0], "Supply");
    for (int r = 0; r < kConfigRecordCount; ++r) c.setPresent(static_cast<ConfigRecord>(r));
    return c;
}

// The emulated module's records hold `c` (the serial number and the
// calibration of the outputs stay as they are).
inline void LoadIntoEmulator(ModuleEmulator& e, const Configuration& c) {
    auto lk = e.lock();
    ModuleEmulator::Records& r = e.records();
    r.ethernet = c.ethernet;
    r.calibrate.tIns = c.tIns;
    r.calibrate.aIns = c.aIns;
    std::memcpy(r.avsnc.comment, c.comment, sizeof c.comment);
    r.sntp = c.sntp;
    r.wdr = c.wdr;
    r.appointments = c.appointments;
}

// Switches the process to the Russian locale for the test's lifetime; the
// test fails (does not skip) when the locale is not installed.
class RussianLocale {
public:
    RussianLocale() {
        const char* set = std::setlocale(LC_ALL, "ru_RU.UTF-8");
        EXPECT_NE(set, nullptr) << "the ru_RU.UTF-8 locale is not installed";
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    ~RussianLocale() {
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
    }
};

}  // namespace rkv::test
