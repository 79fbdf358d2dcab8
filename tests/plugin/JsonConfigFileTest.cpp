#include <gmock/gmock.h>
#include <io.h>

#include "plugin/JsonConfigFile.h"
#include "sandbox/ImportPatches.h"
#include "sandbox/Installation.h"

namespace {

class Settings : public testing::Test {
protected:
    void LoadFrom(std::string_view bytes) {
        WriteBytes(m_pathFile, bytes);
        m_settings.Load(m_pathFile);
    }

    std::string Saved() {
        m_settings.Save();
        return OnDisk();
    }

    std::string OnDisk() const {
        EXPECT_EQ(std::distance(fs::directory_iterator(m_pathFile.parent_path()), {}), 1) << "no file beside it";
        return ReadBytes(m_pathFile);
    }

    CInstallation m_installation;
    const fs::path m_pathFile = m_installation.PluginDir() / L"Ombrick.json";
    CJsonConfigFile m_settings;
};

TEST_F(Settings, KeepsOrderAndStrangersThroughLoadSetAndSave) {
    LoadFrom("{\r\n\"FLAG\": \"true\",\r\n\"flag\": true, \"other\": [1], \"TEXT\": 5}\r\ntrailing");
    bool flag = true;
    std::string text = "mine";
    EXPECT_FALSE(m_settings.GetBool("absent", flag) || m_settings.GetString("absent", text));
    EXPECT_TRUE(flag && text == "mine");
    EXPECT_TRUE(m_settings.GetBool("flag", flag) && m_settings.GetString("text", text));
    EXPECT_TRUE(!flag && text.empty());

    m_settings.SetString("new", "é\"");
    m_settings.SetBool("Flag", false);
    EXPECT_EQ(Saved(),
              "{\r\n\t\"Flag\":\tfalse,\r\n\t\"flag\":\ttrue,\r\n\t\"other\":\t[1],\r\n\t\"TEXT\":\t5,\r\n"
              "\t\"new\":\t\"é\\\"\"\r\n}");
    m_settings.Load(m_pathFile);
    EXPECT_TRUE(m_settings.GetString("new", text));
    EXPECT_EQ(text, "é\"");
}

TEST_F(Settings, ReplacesAnUnusableFileOnlyAfterASet) {
    m_settings.Load(m_pathFile);
    m_settings.SetString("key", nullptr);
    m_settings.SetBool(nullptr, true);
    m_settings.Save();
    EXPECT_FALSE(fs::exists(m_pathFile));

    for (const char* bytes : {"", "not JSON", "[1]"}) {
        LoadFrom(bytes);
        EXPECT_EQ(Saved(), bytes);
        m_settings.SetBool("key", true);
        EXPECT_EQ(Saved(), "{\r\n\t\"key\":\ttrue\r\n}");
    }
}

TEST_F(Settings, AFailedSaveLeavesTheOldFileWhole) {
    LoadFrom("{}");
    m_settings.SetBool("key", true);
    const std::pair<const char*, void (*)(CImportPatches&)> failures[] = {
        {"open", [](CImportPatches& patches) { FAIL_IMPORT(patches, _wfopen, nullptr, 0); }},
        {"write", [](CImportPatches& patches) { FAIL_IMPORT(patches, fwrite, 1, 0); }},
        {"flush", [](CImportPatches& patches) { FAIL_IMPORT(patches, fflush, EOF, 0); }},
        {"commit", [](CImportPatches& patches) { FAIL_IMPORT(patches, _commit, -1, 0); }},
        {"move", [](CImportPatches& patches) { FAIL_IMPORT(patches, MoveFileExW, FALSE, 0); }},
    };
    for (const auto& [name, fail] : failures) {
        {
            CImportPatches patches;
            fail(patches);
            m_settings.Save();
        }
        EXPECT_EQ(OnDisk(), "{}") << name;
    }

    SetFileAttributesW(m_pathFile.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Saved(), "{}");
    SetFileAttributesW(m_pathFile.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_THAT(Saved(), testing::HasSubstr("key"));
}

}  // namespace
