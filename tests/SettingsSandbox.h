#pragma once
// Window tests keep every setting in a folder of their own: the INI file
// beside a pretend executable there, and the per-user store under it, so that
// no test reads what an earlier run saved or touches the real ~/.config.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "TestFiles.h"
#include "engine/SettingsStore.h"

namespace pairlume::tests {

class TSettingsSandbox {
public:
    TSettingsSandbox()
    {
        std::filesystem::create_directories(FFolder / "config");
        setenv("XDG_CONFIG_HOME", (FFolder / "config").c_str(), 1);
        setenv("HOME", FFolder.c_str(), 1);
        TSettingsStore::SetExecutablePath((FFolder / "duplora").string());
        TSettingsStore::AskIniStyle = [](const std::string&) { return 6; }; // the INI file
    }
    const std::filesystem::path& Folder() const { return FFolder; }
    std::filesystem::path IniFile() const { return FFolder / "duplora.ini"; }

private:
    TTestFolder FTemp{"pairlume-settings-"};
    const std::filesystem::path FFolder = FTemp.Path();
};

} // namespace pairlume::tests
