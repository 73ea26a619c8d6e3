// Addresses as the user types them, the module's subnet, the PC side's
// finding from a given interface list, and the rule that keeps the emulated
// programs on the loopback network.
#include <gtest/gtest.h>

#include "operations/network_target.h"
#include "tests/support/locale_guard.h"

namespace rkv::test {
namespace {

// Typed text and the value it must parse to; nullopt means the text is refused.
struct AddressCase {
    const char* text;
    std::optional<Ipv4Address> address;
};

// Strict dotted quads only: no spaces, leading zeros, signs, commas, prefixes, IPv6 or fullwidth
// digits, and no octet above 255.
TEST(NetworkTarget, ParsesIpv4AsTypedInEachLocale) {
    const AddressCase cases[] = {
        {"192.168.1.235", 0xC0A801EBu}, {"127.0.0.2", 0x7F000002u},  {"0.0.0.0", 0u},
        {"255.255.255.255", 0xFFFFFFFFu}, {"10.0.0.7", 0x0A000007u},
        {"256.1.1.1", std::nullopt},    {"1.2.3", std::nullopt},     {"1.2.3.4.5", std::nullopt},
        {"1.2.3.", std::nullopt},       {"", std::nullopt},          {"a.b.c.d", std::nullopt},
        {" 1.2.3.4", std::nullopt},     {"1.2.3.4 ", std::nullopt},  {"01.2.3.4", std::nullopt},
        {"1,2,3,4", std::nullopt},      {"-1.2.3.4", std::nullopt},  {"+1.2.3.4", std::nullopt},
        {"1.2.3.4/24", std::nullopt},   {"::1", std::nullopt},       {"1.2.3.1000", std::nullopt},
        {"１.2.3.4", std::nullopt},
    };
    InEachLocale([&] {
        for (const AddressCase& c : cases) {
            EXPECT_EQ(ParseIpv4(QString::fromUtf8(c.text)), c.address) << c.text;
            // Each accepted text comes back unchanged from Ipv4Text.
            if (c.address) {
                EXPECT_EQ(Ipv4Text(*c.address), QString::fromUtf8(c.text));
            }
        }
    });
}

TEST(NetworkTarget, MasksAndSubnets) {
    const uint8_t octets[4] = {192, 168, 1, 235};
    EXPECT_EQ(Ipv4FromOctets(octets), 0xC0A801EBu);
    // The number of leading one bits; 0xFFFE0000 has fifteen. A mask whose ones are not contiguous
    // has no prefix.
    EXPECT_EQ(PrefixLength(0xFFFFFF00u), 24);
    EXPECT_EQ(PrefixLength(0xFFFFFFFFu), 32);
    EXPECT_EQ(PrefixLength(0u), 0);
    EXPECT_EQ(PrefixLength(0xFFFE0000u), 15);
    EXPECT_EQ(PrefixLength(0xFF00FF00u), std::nullopt);
    EXPECT_EQ(MaskOfPrefix(24), 0xFFFFFF00u);
    EXPECT_EQ(MaskOfPrefix(0), 0u);
    EXPECT_EQ(MaskOfPrefix(32), 0xFFFFFFFFu);
    InEachLocale([] {
        EXPECT_EQ(SubnetText(0xC0A801EBu, 0xFFFFFF00u), QStringLiteral("192.168.1.0/24"));
        EXPECT_EQ(SubnetText(0x0A000007u, 0xFFFF0000u), QStringLiteral("10.0.0.0/16"));
        EXPECT_EQ(SubnetText(0xC0A801EBu, 0xFF00FF00u), QStringLiteral("192.0.1.0 (маска 255.0.255.0)"));
    });
}

TEST(NetworkTarget, PcSideFindsTheInterfaceInTheModulesSubnet) {
    const std::vector<PcAddress> pc = {{QStringLiteral("eth0"), 0x0A000005u, 0xFF000000u},
                                       {QStringLiteral("eth1"), 0xC0A80114u, 0xFFFFFF00u}};
    InEachLocale([&] {
        PcSideFinding f = FindPcSide(0xC0A801EBu, 0xFFFFFF00u, pc);
        EXPECT_TRUE(f.inSubnet);
        EXPECT_FALSE(f.sameAddress);
        ASSERT_EQ(f.matching.size(), 1u);
        EXPECT_EQ(f.matching[0].interfaceName, QStringLiteral("eth1"));
        EXPECT_EQ(f.text, QStringLiteral("ПК в подсети 192.168.1.0/24 модуля: 192.168.1.20/24 (eth1)"));

        // The module's mask decides, not the PC's: with /16 a PC at
        // 192.168.2.20 is in the module's subnet.
        f = FindPcSide(0xC0A801EBu, 0xFFFF0000u, {{QStringLiteral("wlan0"), 0xC0A80214u, 0xFFFFFF00u}});
        EXPECT_TRUE(f.inSubnet);
    });
}

TEST(NetworkTarget, PcOutsideTheSubnetIsToldWithItsAddresses) {
    InEachLocale([] {
        PcSideFinding f = FindPcSide(0xC0A801EBu, 0xFFFFFF00u,
                                     {{QStringLiteral("eth0"), 0x0A000005u, 0xFF000000u},
                                      {QStringLiteral("wlan0"), 0xC0A80214u, 0xFFFFFF00u}});
        EXPECT_FALSE(f.inSubnet);
        // When no interface matches, every PC address is listed with its prefix and interface.
        EXPECT_TRUE(f.matching.empty());
        EXPECT_EQ(f.text, QStringLiteral("ПК не в подсети 192.168.1.0/24 модуля: адреса ПК 10.0.0.5/8 (eth0), "
                                         "192.168.2.20/24 (wlan0)"));
        // An empty interface list gets its own text.
        f = FindPcSide(0xC0A801EBu, 0xFFFFFF00u, {});
        EXPECT_FALSE(f.inSubnet);
        EXPECT_EQ(f.text, QStringLiteral("ПК не в подсети 192.168.1.0/24 модуля: у ПК нет адресов IPv4"));
    });
}

TEST(NetworkTarget, PcHoldingTheModulesAddressIsAConflict) {
    // The PC holding the module's own address still counts as in the subnet, with the conflict
    // added to the text.
    const PcSideFinding f = FindPcSide(0xC0A801EBu, 0xFFFFFF00u, {{QStringLiteral("eth0"), 0xC0A801EBu, 0xFFFFFF00u}});
    EXPECT_TRUE(f.inSubnet);
    EXPECT_TRUE(f.sameAddress);
    EXPECT_TRUE(f.text.endsWith(QStringLiteral("; адрес модуля 192.168.1.235 занят самим ПК"))) << f.text.toStdString();
}

class TargetRules : public ::testing::Test {
protected:
    // Rules are cleared after each test, so a loopback rule does not reach the next one.
    void TearDown() override { SetNetworkTargetRules({}); }
};

TEST_F(TargetRules, EmulatedProgramsReachTheLoopbackNetworkOnly) {
    QString error;
    // Without rules any ordinary address is allowed and the default Modbus port is 502.
    EXPECT_TRUE(TargetAllowed(0xC0A801EBu, error));
    EXPECT_EQ(DefaultModbusPort(), 502);
    SetNetworkTargetRules({true, uint16_t(1502)});
    EXPECT_EQ(DefaultModbusPort(), 1502);
    for (const Ipv4Address refused : {0xC0A801EBu, 0x0A000007u, 0x08080808u, 0x80000001u, 0x7E000001u}) {
        error.clear();
        EXPECT_FALSE(TargetAllowed(refused, error)) << Ipv4Text(refused).toStdString();
        EXPECT_TRUE(error.contains(Ipv4Text(refused))) << error.toStdString();
    }
    for (const Ipv4Address allowed : {0x7F000001u, 0x7F000002u, 0x7FFFFFFEu}) EXPECT_TRUE(TargetAllowed(allowed, error));
}

TEST_F(TargetRules, AddressesThatNoModuleHasAreRefused) {
    for (const Ipv4Address a : {0u, 0xFFFFFFFFu, 0xE0000001u, 0xEFFFFFFAu, 0xF0000001u}) {
        QString error;
        EXPECT_FALSE(TargetAllowed(a, error)) << Ipv4Text(a).toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    // The subnet's own broadcast and network addresses, by the module's mask.
    QString error;
    EXPECT_FALSE(TargetAllowed(0xC0A801FFu, error, 0xFFFFFF00u));
    EXPECT_TRUE(error.contains(QStringLiteral("192.168.1.0/24"))) << error.toStdString();
    EXPECT_FALSE(TargetAllowed(0xC0A80100u, error, 0xFFFFFF00u));
    EXPECT_TRUE(TargetAllowed(0xC0A801FFu, error, 0xFFFF0000u));
    EXPECT_TRUE(TargetAllowed(0xC0A801FEu, error, 0xFFFFFF00u));
    // A /31 link and a /32 host have no such addresses.
    EXPECT_TRUE(TargetAllowed(0xC0A80100u, error, 0xFFFFFFFEu));
    EXPECT_TRUE(TargetAllowed(0xC0A801FFu, error, 0xFFFFFFFFu));
}

TEST_F(TargetRules, WithoutAMaskAnAddressEndingIn255IsRefused) {
    const struct {
        Ipv4Address address;
        bool allowed;
    } cases[] = {{0x7F0000FFu, false}, {0xC0A801FFu, false}, {0x0A00FFFFu, false}, {0xFFFFFFFFu, false},
                 {0x00000000u, false}, {0x7F0000FEu, true},  {0x7F000100u, true},  {0xC0A8FF01u, true}};
    for (const auto& c : cases) {
        QString error;
        EXPECT_EQ(TargetAllowed(c.address, error), c.allowed) << Ipv4Text(c.address).toStdString();
        // The error is filled exactly when the address is refused.
        EXPECT_EQ(error.isEmpty(), c.allowed);
    }
    QString error;
    TargetAllowed(0x7F0000FFu, error);
    EXPECT_EQ(error, QStringLiteral("Адрес 127.0.0.255 не может быть адресом модуля: в подсети /24 и шире это "
                                    "широковещательный адрес."));
    // A mask given says otherwise: in 127.0.0.0/8 it is a host.
    EXPECT_TRUE(TargetAllowed(0x7F0000FFu, error, 0xFF000000u));
}

}  // namespace
}  // namespace rkv::test
