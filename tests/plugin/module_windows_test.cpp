// The module's windows through its COM face, driven through the platform's form model: the test
// installs a scripted presenter and message box in qbxplatform, which the module shares, and
// finds the controls by their names. This program links none of the module's code.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/com/bstr.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/text/codepage.h"
#include "platform/ui/form.h"
#include "platform/ui/scripted_presenter.h"
#include "platform/ui/scripted_services.h"
#include "platform/ui/services.h"
#include "tests/plugin/c_host.h"
#include "tests/plugin/module_host_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using qbx::Bstr;
using qbx::ComPtr;
using qbx::testing::ModuleHost;

template <class C>
C& ControlNamed(qbx::ui::Form& form, std::u16string_view name) {
    for (const auto& control : form.Controls()) {
        if (control->Name() == name) return dynamic_cast<C&>(*control);
    }
    throw std::runtime_error("no control " + qbx::text::Utf16ToUtf8(name));
}

void PressButton(qbx::ui::Form& form, std::u16string_view name) {
    qbx::ui::UserControl& button = ControlNamed<qbx::ui::UserControlHost>(form, name).control();
    const float x = static_cast<float>(button.ScaleWidth() / 2);
    const float y = static_cast<float>(button.ScaleHeight() / 2);
    button.NotifyMouseDown(qbx::ui::kLeftButton, 0, x, y);
    button.NotifyMouseUp(qbx::ui::kLeftButton, 0, x, y);
}

const char kPluginsKey[] = "Software\\Kestrane Software\\Quillbox\\Plugins";

void SetValue(const char* name, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kPluginsKey, &key), ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

std::string StoredValue(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyA(HKEY_CURRENT_USER, kPluginsKey, &key) != ERROR_SUCCESS) return "(none)";
    char data[256] = {};
    DWORD size = sizeof data, type = 0;
    const LONG status =
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::string(data) : "(none)";
}

TEST_F(ModuleHost, PluginConfigAndAboutShowTheModulesWindows) {
    ASSERT_EQ(Register(), S_OK);
    SetValue("AllAtFile", "0");  // settings in this test's hive, not beside the built module
    ComPtr<IDispatch> object = Create();
    ASSERT_TRUE(object);
    auto presenter = std::make_shared<qbx::ui::ScriptedPresenter>();
    qbx::ui::ScopedPresenter installed(presenter);
    auto boxes = std::make_shared<qbx::ui::ScriptedMessageBox>();
    qbx::ui::ScopedMessageBoxService installedBoxes(boxes);

    presenter->Then([](qbx::ui::Form& form) {
        EXPECT_EQ(form.Name(), u"frmDeCode");
        auto& address = ControlNamed<qbx::ui::TextBox>(form, u"txtAddr");
        EXPECT_EQ(address.Text(), u"mailto:a@b");  // from the selection's anchor
        address.SetText(u"a@b");
        PressButton(form, u"cmdCrypt");
        PressButton(form, u"cmdPast");
    });
    LONG doModule = 9, mainHandle = 1, textHandle = 2;
    Bstr sel(u"Hi <a href='mailto:a@b'>Hi</a>!");
    BSTR result = nullptr;
    ASSERT_EQ(CHostPlugin(object.get(), &doModule, &mainHandle, &textHandle, sel.get(), &result),
              S_OK);
    EXPECT_EQ(doModule, 4000);
    EXPECT_EQ(Bstr::Attach(result).str(),
              u"Hi <A HREF=\"mailto:&#97;&#64;&#98;\">&#72;&#105;</A>!");

    std::u16string caption;
    presenter->Then([&](qbx::ui::Form& form) {
        caption = form.Caption();
        form.RequestClose();
    });
    VARIANT_BOOL shown = VARIANT_FALSE;
    ASSERT_EQ(CHostConfig(object.get(), &shown), S_OK);
    EXPECT_EQ(shown, VARIANT_TRUE);
    EXPECT_EQ(caption, u"Настройки плагина Glyphveil ver 1.0.32");

    // The about box reads the module's own link time.
    ASSERT_EQ(CHostAbout(object.get()), S_OK);
    ASSERT_EQ(boxes->Shown().size(), 1u);
    EXPECT_NE(boxes->Shown()[0].text.find(u"\r\nДата компиляции: "), std::u16string::npos)
        << qbx::text::Utf16ToUtf8(boxes->Shown()[0].text);
    // A right click on the header unloads the window, whose unload step stores the address; the
    // process ends with no window loaded.
    presenter->Then([](qbx::ui::Form& form) {
        form.MouseDown(100, 8, qbx::ui::kRightButton);
        form.MouseUp(100, 8, qbx::ui::kRightButton);
    });
    ASSERT_EQ(CHostPlugin(object.get(), &doModule, &mainHandle, &textHandle, sel.get(), &result),
              S_OK);
    EXPECT_EQ(doModule, 0);
    Bstr::Attach(result);
    EXPECT_EQ(StoredValue("Options"), "+FILL,+ADR=mailto:a@b");  // the anchor filled it again
    EXPECT_FALSE(presenter->StepsLeft());
    EXPECT_EQ(presenter->UnfinishedShowings(), 0);
}

// The module installed where its user may not write (an own folder of mode 0555 here, as
// /usr/lib/quillbox/plugins is for everyone but root), its settings in Plugins.ini (no
// "AllAtFile" key): the settings dialog's OK, pressed through the form model, stores the new
// record in the user's copy of Plugins.ini, which another process then reads; the installed
// folder gets no file.
TEST(InstalledModule, TheSettingsDialogsOkIsKeptInTheUsersCopy) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any folder; scripts/test.sh runs this as an ordinary user";
    const qbx::testing::TempDir dir("glyvel_installed");
    const std::filesystem::path plugins = dir / "plugins";
    std::filesystem::create_directories(plugins);
    std::filesystem::copy_file(qbx::testing::kModulePath, plugins / "glyvel.qbx");
    std::filesystem::permissions(plugins, std::filesystem::perms(0555));
    const qbx::testing::ScopedEnv registry("QBX_REGISTRY", dir.File("registry.sqlite"));
    const qbx::testing::ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
    const std::string ini = (plugins / "Plugins.ini").string();
    {
        qbx::UniqueModule module(dlopen((plugins / "glyvel.qbx").c_str(), RTLD_NOW | RTLD_LOCAL));
        ASSERT_TRUE(module) << dlerror();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_EQ(reinterpret_cast<HRESULT (*)()>(dlsym(module.get(), "DllRegisterServer"))(), S_OK);
        void* raw = nullptr;
        ASSERT_EQ(CHostCreateData(&raw), S_OK);
        auto presenter = std::make_shared<qbx::ui::ScriptedPresenter>();
        qbx::ui::ScopedPresenter installed(presenter);
        presenter->Then([](qbx::ui::Form& form) {
            auto& gradient = ControlNamed<qbx::ui::CheckBox>(form, u"chGradFill");
            EXPECT_EQ(gradient.Value(), qbx::ui::CheckBox::kChecked);  // nothing stored yet
            gradient.Press();
            PressButton(form, u"cmdOK");
        });
        VARIANT_BOOL shown = VARIANT_FALSE;
        EXPECT_EQ(CHostConfig(raw, &shown), S_OK);
        EXPECT_EQ(shown, VARIANT_TRUE);
        EXPECT_EQ(presenter->UnfinishedShowings(), 0);
        CHostRelease(raw);
        CoUninitialize();
    }
    EXPECT_FALSE(std::filesystem::exists(ini));
    // Another process of the user reads the record back through the installed file's name.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        char value[128];
        const DWORD n =
            GetPrivateProfileStringA("Glyphveil", "Options", "(none)", value, sizeof value, ini.c_str());
        _exit(write(ends[1], value, n) == static_cast<ssize_t>(n) ? 0 : 1);
    }
    close(ends[1]);
    char read_back[128] = {};
    const ssize_t got = read(ends[0], read_back, sizeof read_back - 1);
    close(ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(std::string(read_back, got > 0 ? static_cast<std::size_t>(got) : 0), ",+ADR=");
    std::filesystem::permissions(plugins, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
}

}  // namespace
