#include <gmock/gmock.h>

#include "sandbox/Driver.h"
#include "sandbox/ImportPatches.h"
#include "steering/DnsCache.h"
#include "steering/DriverChannel.h"
#include "steering/DriverInstall.h"
#include "support/Log.h"

using testing::ElementsAre;

namespace {

constexpr char kFlushed[] = "INFO - DnsFlushResolverCache succeeded\r\n";

TEST(DriverChannel, ReachesTheDriverBetweenTwoFlushes) {
    CTestLog log;
    const CDriverSweeper sweeper;
    const CInstallation installation;
    CDriverChannel channel;
    EXPECT_FALSE(EnsureDriverService());
    EXPECT_FALSE(channel.velkOpenHandle());
    channel.Close();
    EXPECT_THAT(log.Take(), ElementsAre("ERROR - CopyFile failed, Error Code:3.", "INFO - velkOpenHandle",
                                        "INFO - driver open failed"));
    EXPECT_EQ(DriverServiceNumber(L"Start"), std::nullopt);

    WriteBytes(installation.DriverSource(), DriverImage());
    RegisterInstallDir(L"Velk");
    EXPECT_FALSE(EnsureDriverService());
    EXPECT_THAT(log.Take(), ElementsAre("ERROR - CopyFile failed, Error Code:3."));

    RegisterInstallDir(installation.Root());
    ASSERT_TRUE(EnsureDriverService());
    ASSERT_TRUE(channel.velkOpenHandle());
    std::string block(16 + 28, 'x');
    block.replace(12, 4, "\1\0\0\0", 4);
    EXPECT_TRUE(channel.velkUpdateConfig(std::as_bytes(std::span(block))));
    EXPECT_THAT(log.Take(), ElementsAre("INFO - velkOpenHandle", "INFO - velkUpdateConfig", kFlushed, kFlushed));
    EXPECT_FALSE(channel.velkUpdateConfig(std::as_bytes(std::span(block).first(43))));
    EXPECT_EQ(ReadDriverBlock(), block);

    WriteBytes(installation.DriverSource(), DriverImage(9));
    EXPECT_TRUE(EnsureDriverService());
    EXPECT_TRUE(ReadBytes(kInstalledDriver) == DriverImage()) << "a running driver is left alone";

    log.Take();
    channel.Close();
    EXPECT_THAT(log.Take(), ElementsAre("INFO - velkCleanConfig", kFlushed, kFlushed, "INFO - CloseHandle"));
    EXPECT_EQ(ReadDriverBlock(), "");
    EXPECT_FALSE(channel.velkUpdateConfig(std::as_bytes(std::span(block))));
}

BOOL WINAPI FailToFlush() {
    SetLastError(3);
    return FALSE;
}

TEST(DnsCache, OnlyLogsItsFailures) {
    CTestLog log;
    CImportPatches patches;
    FAIL_IMPORT(patches, GetProcAddress, reinterpret_cast<FARPROC>(FailToFlush), 0);
    FlushDnsCache();
    FAIL_IMPORT(patches, GetProcAddress, nullptr, 127);
    FlushDnsCache();
    FAIL_IMPORT(patches, LoadLibraryA, nullptr, 126);
    FlushDnsCache();
    EXPECT_THAT(log.Take(),
                ElementsAre("INFO - DnsFlushResolverCache failed: 3\r\n", "INFO - Failed loading function: 127\r\n",
                            "INFO - Failed loading module dnsapi.dll: 126\r\n"));
}

}  // namespace
