#include <gmock/gmock.h>

#include "plugin/PopSelection.h"
#include "support/JsonHelpers.h"
#include "support/Log.h"

using testing::ElementsAre;

TEST(PopSelection, MarksEachCompleteEntryAgainstTheManualChoice) {
    CTestLog log;
    CJsonConfigFile settings;
    settings.SetBool("autoPoPSelectionPA", false);
    settings.SetString("paPoPSelectionServer", "s");
    const JsonTree servers = Parse(R"([
        {"ombrickServer": "s", "ZONE": ""}, {"ombrickServer": "S", "zone": ""}, {"ombrickServer": "s", "zone": 1},
        {"ombrickServer": "s"}, 7, {"manualSelected": false, "ombrickServer": "s", "zone": ""}])");
    const std::string untouched = Compact(servers.get());

    SelectManualPoP("ia", servers.get(), settings);
    EXPECT_EQ(Compact(servers.get()), untouched);
    log.Take();

    SelectManualPoP("PA", servers.get(), settings);
    EXPECT_EQ(Compact(servers.get()), Compact(R"([
        {"ombrickServer": "s", "ZONE": "", "manualSelected": true},
        {"ombrickServer": "S", "zone": "", "manualSelected": false},
        {"ombrickServer": "s", "zone": 1, "manualSelected": false},
        {"ombrickServer": "s"}, 7,
        {"manualSelected": false, "ombrickServer": "s", "zone": "", "manualSelected": true}])"));
    EXPECT_THAT(log.Take(),
                ElementsAre("INFO - Try Add POP Manual Selected -> PA",
                            "INFO - Try Add POP Manual Selected -> array size:6, auto:false, zone:, server:s",
                            "INFO - Add POP Manual Selected (manualSelected:true) Zone:, Server:s",
                            "INFO - Add POP Manual Selected (manualSelected:false) Zone:, Server:S",
                            "INFO - Add POP Manual Selected (manualSelected:false) Zone:, Server:s",
                            "INFO - Add POP Manual Selected (manualSelected:true) Zone:, Server:s"));
}
