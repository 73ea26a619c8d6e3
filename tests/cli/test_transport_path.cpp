// The hidapi transport bound to one device path, and the listing of both
// identities, through the transport's seam to the library.
#include <gtest/gtest.h>
#if __has_include(<hidapi/hidapi.h>)
#include <hidapi/hidapi.h>
#else
#include <hidapi.h>  // hidapi's CMake package puts its folder on the include path
#endif

#include <string>
#include <vector>

#include "usb/hidapi_transport.h"

namespace rkv {
namespace {

// The library's side: devices listed per identity, paths that open.
struct FakeHid {
    struct Device {
        uint16_t vendorId;
        uint16_t productId;
        std::string path;
        // False stands for a path that is listed but fails to open.
        bool opens;
    };
    // State is static because the function table takes capture-free lambdas, which cannot reach
    // instance data.
    static inline std::vector<Device> devices;
    static inline std::vector<std::string> opened;  // openPath calls
    // Owns the nodes that enumerate returns; freeEnumeration does nothing because the next
    // enumerate call clears them.
    static inline std::vector<hid_device_info> infos;
    // Only the address matters: it is the non-null handle that openPath returns.
    static inline char handle = 0;

    static HidapiFunctions Functions() {
        HidapiFunctions f{};
        f.init = [] { return 0; };
        f.exit = [] { return 0; };
        // Opening by identity never succeeds, so a bound transport has to go through openPath.
        f.open = [](unsigned short, unsigned short, const wchar_t*) -> hid_device_* { return nullptr; };
        f.enumerate = [](unsigned short v, unsigned short p) -> hid_device_info* {
            infos.clear();
            infos.reserve(devices.size());
            for (const Device& d : devices) {
                if (d.vendorId != v || d.productId != p) continue;
                hid_device_info info{};
                // info.path points into `devices`, so `devices` must stay unchanged while a
                // listing is in use.
                info.path = const_cast<char*>(d.path.c_str());
                info.vendor_id = v;
                info.product_id = p;
                infos.push_back(info);
            }
            // The next links are set only after every push_back, because a growing vector can move
            // its elements.
            for (size_t i = 0; i + 1 < infos.size(); ++i) infos[i].next = &infos[i + 1];
            return infos.empty() ? nullptr : &infos[0];
        };
        f.freeEnumeration = [](hid_device_info*) {};
        f.setNonblocking = [](hid_device_*, int) { return 0; };
        f.write = [](hid_device_*, const unsigned char*, size_t length) { return static_cast<int>(length); };
        f.readTimeout = [](hid_device_*, unsigned char*, size_t, int) { return 0; };
        f.close = [](hid_device_*) {};
        // Every attempt is recorded, whether or not it succeeds, so a test can check which paths
        // were tried.
        f.openPath = [](const char* path) -> hid_device_* {
            opened.emplace_back(path);
            for (const Device& d : devices)
                if (d.path == path && d.opens) return reinterpret_cast<hid_device_*>(&handle);
            return nullptr;
        };
        return f;
    }
};

class TransportPath : public ::testing::Test {
protected:
    // The fake's state is static, so each test starts from empty lists.
    void SetUp() override {
        FakeHid::devices.clear();
        FakeHid::opened.clear();
    }
};

TEST_F(TransportPath, ListsBothIdentitiesOncePerDeviceInPathOrder) {
    // The fake lists hidraw10 before hidraw2. The expected result puts hidraw2 first, then
    // hidraw10, then hidraw3. So the 0x0483 paths come first and are ordered by number rather than
    // as text, and the 0x28E9 path follows. The second hidraw2 interface collapses into one entry,
    // and the unknown 0x1234 identity is left out.
    FakeHid::devices = {{0x28E9, 0x028A, "/dev/hidraw3", true},
                        {0x0483, 0x5750, "/dev/hidraw10", true},
                        {0x0483, 0x5750, "/dev/hidraw2", true},
                        {0x0483, 0x5750, "/dev/hidraw2", true},  // a second interface
                        {0x1234, 0x5678, "/dev/hidraw0", true}};
    const std::vector<HidDeviceEntry> list = EnumerateModules(FakeHid::Functions());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].path, "/dev/hidraw2");
    EXPECT_EQ(list[1].path, "/dev/hidraw10");
    EXPECT_EQ(list[2].path, "/dev/hidraw3");
    EXPECT_EQ(list[2].vendorId, 0x28E9);
    EXPECT_EQ(list[2].productId, 0x028A);
    EXPECT_EQ(list[0].vendorId, 0x0483);
}

TEST_F(TransportPath, ABoundTransportOpensItsPathOnly) {
    FakeHid::devices = {{0x0483, 0x5750, "/dev/hidraw2", true}, {0x0483, 0x5750, "/dev/hidraw4", false},
                        {0x28E9, 0x028A, "/dev/hidraw7", true}};
    struct Case {
        const char* path;
        uint16_t vendorId, productId;
        OpenResult result;
    };
    const Case cases[] = {
        {"/dev/hidraw2", 0x0483, 0x5750, OpenResult::Opened},
        {"/dev/hidraw7", 0x28E9, 0x028A, OpenResult::Opened},
        {"/dev/hidraw4", 0x0483, 0x5750, OpenResult::NoPermission},  // listed, does not open
        {"/dev/hidraw9", 0x0483, 0x5750, OpenResult::NotFound},      // unplugged since the listing
    };
    // A listed path that does not open gives NoPermission, and a path missing from the listing
    // gives NotFound.
    for (const Case& c : cases) {
        FakeHid::opened.clear();
        HidapiTransport transport(FakeHid::Functions());
        transport.bindToPath(c.path, c.vendorId, c.productId);
        EXPECT_EQ(OpenModule(transport), c.result) << c.path;
        // The transport tries its bound path exactly once and never falls back to another listed
        // device.
        EXPECT_EQ(FakeHid::opened, std::vector<std::string>{c.path}) << c.path << ": only its own path is tried";
        EXPECT_EQ(transport.isOpen(), c.result == OpenResult::Opened) << c.path;
    }
}

}  // namespace
}  // namespace rkv
