// The main window's settings passes: what a start reads, what closing writes,
// the window's placement, and moving the settings between the two stores.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "FileReplacements.h"
#include "OpenedPictures.h"
#include "SettingsSandbox.h"
#include "TestFiles.h"
#include "engine/SettingsStore.h"
#include "engine/SettingsTable.h"
#include "ui/Application.h"
#include "ui/MainWindow.h"
#include "ui/RecentPairsMenu.h"
#include "ui/SettingsLocationDialog.h"

using namespace pairlume;
using namespace pairlume::tests;

namespace {

// The keys of one section, in file order.
std::vector<std::string> Keys(const std::string& Ini, const std::string& Section)
{
    // Lines are taken in the order they stand, so a test can compare the result with an exact list
    // and catch a key written in the wrong place as well as a missing one.
    std::vector<std::string> Result;
    std::istringstream In(Ini);
    std::string Line;
    bool Inside = false;
    while (std::getline(In, Line)) {
        // The files use CRLF and getline splits at the LF alone. With the CR left on, a header
        // line would end in "]\r" and never equal the section name below.
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (!Line.empty() && Line.front() == '[') {
            // The match is exact and case-sensitive: "[preferences]" is not found when asked for
            // "Preferences". A header of another name switches Inside off again, which ends the
            // section.
            Inside = Line == "[" + Section + "]";
            continue;
        }
        // The key is what stands before the first '=', so a value may itself hold that sign. Empty
        // lines between sections have none and drop out here.
        if (Inside && Line.find('=') != std::string::npos)
            Result.push_back(Line.substr(0, Line.find('=')));
    }
    return Result;
}

std::string Value(const std::string& Ini, const std::string& Key)
{
    // The leading line break ties the match to the start of a line: "Width" does not hit
    // "Window.Width=". It also means that a key on the very first line is not found, nor one with
    // a space before its '='.
    const std::string Start = "\r\n" + Key + "=";
    const auto At = Ini.find(Start);
    if (At == std::string::npos)
        return "<none>";
    const auto From = At + Start.size();
    // On a last line without a line break, find gives npos. The count is then still far larger
    // than the text, and substr stops at the end of the string.
    return Ini.substr(From, Ini.find("\r\n", From) - From);
}

// Each test gets a fresh object of this class, with its own sandbox, recorded messages and no
// window. Tests put files into the sandbox, set Answer, call Start, and destroy Form to make the
// window write its settings.
class MainWindowSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Message boxes and the question about the store are turned into recorded text, so no test
        // waits for a click. Both lambdas hold the fixture's address.
        TApplication::SetErrorBoxHook([this](const std::string& Text) { Errors.push_back(Text); });
        TSettingsStore::AskIniStyle = [this](const std::string& Message) {
            Questions.push_back(Message);
            // Answer is read when the question comes, not when the hook is set. A test can
            // therefore change it between a start and the close that asks again.
            return Answer;
        };
    }
    void TearDown() override
    {
        // The window goes first, while the hook is still in place, because closing saves and may
        // report an error. Such an error then lands in Errors and fails the check below.
        Form.reset();
        TApplication::SetErrorBoxHook(nullptr);
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty vector. A test that provokes an error has to clear Errors itself before it ends.
        EXPECT_TRUE(Errors.empty()) << Errors.front();
    }
    // Form must be empty when this is called. The assignment builds the new window before it
    // destroys an old one, so an old window would save after the new one had already read the
    // store.
    void Start()
    {
        Form = std::make_unique<MainWindow>();
        Form->show();
        // A failed ASSERT leaves only this function; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    // Closes first and starts afterwards, so the old window's settings are on disk before the new
    // one reads them. This makes it a full round trip through the store.
    void Restart()
    {
        Form.reset();
        Start();
    }

    // Declared first and so destroyed last, after Form, which stands at the end. A window that is
    // still alive then finds its folder in place while it goes.
    tests::TSettingsSandbox Sandbox;
    // 6 leads to the INI file, 7 to the per-user store. Tests that want the second set it before
    // the first Start.
    int Answer = 6;
    std::vector<std::string> Questions;
    std::vector<std::string> Errors;
    std::unique_ptr<MainWindow> Form;
};

} // namespace

// Runs on an empty sandbox, so every value seen comes from the settings table. The window is
// checked before the close and the file after it, since the file gets its values only then.
TEST_F(MainWindowSettings, FirstStartAsksThenUsesEveryDefaultAndWritesThemInOrder)
{
    Start();
    // ASSERT rather than EXPECT, because the next line reads element 0.
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0], MessageText(TSettingsStore::IniStyleQuestion()));
    // The file is there as soon as the question is answered, before anything was saved into it.
    EXPECT_TRUE(std::filesystem::exists(Sandbox.IniFile()));

    EXPECT_EQ(Form->pos(), QPoint(128, 128));
    EXPECT_EQ(Form->trcZoom->value(), Setting::Zoom.Default);
    EXPECT_EQ(Form->chkCrop->isChecked(), Setting::Crop.Default);
    EXPECT_EQ(Form->ImageHeight(), Setting::ImageHeight.Default);
    EXPECT_EQ(Form->edtHeight->text(), QString::number(Setting::ImageHeight.Default));
    EXPECT_EQ(Form->trcSpace->value(), Setting::ImageSpace.Default);
    EXPECT_EQ(Form->cmbIcon->currentIndex(), Setting::Icon.Default);
    EXPECT_EQ(Form->edtText->text(), QString::fromUtf8(Setting::Text.Default));
    EXPECT_EQ(Form->trcQuality->value(), Setting::JpegQuality.Default); // not the bar's last position
    EXPECT_EQ(Form->lblZoom->text(), "表示倍率: 100%");
    EXPECT_EQ(Form->lblSpace->text(), "左右の間隔: 10px");

    // Destroying the window is what writes the settings; the tests below use the same step
    // whenever they want to look at the store.
    Form.reset();
    const std::string Ini = ReadFile(Sandbox.IniFile());
    // The 14 keys of an untouched store. AutoAlign, AutoWindow, Metadata, KeepGps and Layout are
    // missing on purpose: they are added only once the user has changed them, as the tests further
    // down show.
    EXPECT_EQ(Keys(Ini, "Preferences"),
              (std::vector<std::string>{"Window.Left", "Window.Top", "Window.Width", "Window.Height", "Window.State",
                                        "Crop", "ImageHeight", "ImageSpace", "Icon", "Text", "TextFont", "TextSize",
                                        "JpegQuality", "Zoom"}));
    // An empty history writes its three counters and no caption or data entries.
    EXPECT_EQ(Keys(Ini, "RecentFiles"), (std::vector<std::string>{"Count", "MaxCount", "VisibleCount"}));
    EXPECT_EQ(Value(Ini, "Window.Left"), "128");
    EXPECT_EQ(Value(Ini, "Crop"), "1");
    EXPECT_EQ(Value(Ini, "JpegQuality"), "2");
    // Shift-JIS on disk: the default font name's bytes.
    EXPECT_EQ(Value(Ini, "TextFont"), "\x82\x6c\x82\x72\x20\x82\x6f\x96\xbe\x92\xa9");
    // The header must be the very first bytes, so nothing such as a byte order mark may come
    // before it.
    EXPECT_EQ(Ini.substr(0, 13), "[Preferences]");
    EXPECT_EQ(Ini.substr(Ini.size() - 4), "\r\n\r\n"); // one empty line after each section

    // The next start asks nothing.
    Start();
    EXPECT_EQ(Questions.size(), 1u);
}

// Feeds a file as a person might type it: a comment, a section name in lower case, spaces around
// '=', a hexadecimal number and a zoom beyond the range. Reading accepts all of it, and writing
// puts it into the plain form.
TEST_F(MainWindowSettings, EditedFileIsReadClampedAndWrittenBackClean)
{
    WriteFile(Sandbox.IniFile(), "; my notes\r\n[preferences]\r\nZoom = 500\r\nCrop=0\r\nImageHeight=0x190\r\n"
                                 "ImageSpace=20\r\nIcon=1\r\nText=  立体写真  \r\nTextSize=24\r\nJpegQuality=3\r\n");
    Start();
    EXPECT_TRUE(Questions.empty());
    // 500 is above the bar's range and is pulled to its upper end, 200.
    EXPECT_EQ(Form->trcZoom->value(), 200);
    EXPECT_FALSE(Form->chkCrop->isChecked());
    // 0x190 is 1 * 256 + 9 * 16 = 400, and the file gets it back in decimal below.
    EXPECT_EQ(Form->ImageHeight(), 400);
    EXPECT_EQ(Form->trcSpace->value(), 20);
    EXPECT_EQ(Form->cmbIcon->currentIndex(), 1);
    EXPECT_EQ(Form->edtText->text(), "立体写真"); // trimmed by the INI file
    EXPECT_EQ(Form->trcQuality->value(), 3);
    // The composite was built with the stored settings: the uncropped gap of 20.
    EXPECT_EQ(Form->Session().Composite().Width(), 20);
    EXPECT_EQ(Form->Session().Composite().Height(), 400);
    Form.reset();
    const std::string Ini = ReadFile(Sandbox.IniFile());
    // The close does not carry the user's comment over into the file it writes.
    EXPECT_EQ(Ini.find("my notes"), std::string::npos);
    // The clamped value is stored, not the 500 that was read. Value also finds the key now, which
    // it could not with the space in "Zoom = 500".
    EXPECT_EQ(Value(Ini, "Zoom"), "200");
    EXPECT_EQ(Value(Ini, "Crop"), "0");
    EXPECT_EQ(Value(Ini, "ImageHeight"), "400");
    EXPECT_EQ(Value(Ini, "TextSize"), "24");
}

// Bad values meet different fates. A height of 5000 and a text size of 0 are replaced by their
// defaults, an unknown icon becomes "none selected", an unknown window state becomes normal, and a
// zoom of 3 is raised to the minimum instead of going to the default.
TEST_F(MainWindowSettings, ValuesTheControlsWouldRefuseFallBackToDefaults)
{
    WriteFile(Sandbox.IniFile(), "[Preferences]\r\nImageHeight=5000\r\nTextSize=0\r\nIcon=7\r\nWindow.State=9\r\n"
                                 "Zoom=3\r\n");
    Start();
    EXPECT_EQ(Form->ImageHeight(), Setting::ImageHeight.Default);
    EXPECT_EQ(Form->cmbIcon->currentIndex(), -1);
    EXPECT_FALSE(Form->isMaximized());
    EXPECT_FALSE(Form->isMinimized());
    EXPECT_EQ(Form->trcZoom->value(), Setting::Zoom.Min);
    EXPECT_EQ(Form->lblZoom->text(), "表示倍率: 10%"); // the label follows the clamped bar
    Form.reset();
    const std::string Ini = ReadFile(Sandbox.IniFile());
    EXPECT_EQ(Value(Ini, "TextSize"), std::to_string(Setting::TextSize.Default));
    // The missing selection is stored as -1; the 7 is not kept.
    EXPECT_EQ(Value(Ini, "Icon"), "-1");
    EXPECT_EQ(Value(Ini, "Window.State"), "0");
}

// The stored bounds are those of the normal window, with the state beside them. If the maximised
// size were stored instead, leaving the maximised state after a restart would have no old size to
// return to.
TEST_F(MainWindowSettings, MaximisedWindowKeepsItsNormalBoundsAcrossARestart)
{
    Start();
    Form->move(150, 90);
    Form->SetClientSize(700, 420);
    Form->UpdateActions(); // the idle pass records the normal bounds
    Form->showMaximized();
    // Gives the event loop time to carry out the change of state before the idle pass looks at it.
    QTest::qWait(20);
    Form->UpdateActions(); // maximised: nothing recorded
    Form.reset();
    const std::string Ini = ReadFile(Sandbox.IniFile());
    EXPECT_EQ(Value(Ini, "Window.Left"), "150");
    EXPECT_EQ(Value(Ini, "Window.Top"), "90");
    EXPECT_EQ(Value(Ini, "Window.Width"), "700");
    EXPECT_EQ(Value(Ini, "Window.Height"), "420");
    // State 2 is maximised; the last check of this test shows 0 for normal.
    EXPECT_EQ(Value(Ini, "Window.State"), "2");

    Start();
    EXPECT_TRUE(Form->isMaximized());
    // The size has to come from the store here, as this window was maximised from its first moment
    // and never had 700 by 420 on screen.
    Form->showNormal();
    QTest::qWait(20);
    Form->UpdateActions();
    Form.reset();
    const std::string Again = ReadFile(Sandbox.IniFile());
    EXPECT_EQ(Value(Again, "Window.Width"), "700");
    EXPECT_EQ(Value(Again, "Window.State"), "0");
}

// Both coordinates lie far outside, one negative and one positive. Only an overlap with the screen
// is asked for, not an exact place, so the result does not hang on the size of the test's screen.
TEST_F(MainWindowSettings, PositionOffEveryScreenComesBackOntoThePrimaryScreen)
{
    WriteFile(Sandbox.IniFile(), "[Preferences]\r\nWindow.Left=-30000\r\nWindow.Top=40000\r\n");
    Start();
    const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(Area.intersects(QRect(Form->pos(), Form->size())));
}

TEST_F(MainWindowSettings, KeyStoreKeepsTextUnchangedAndRecentPairsInTheirOwnKey)
{
    Answer = 7; // No: the per-user store
    Start();
    ASSERT_EQ(Questions.size(), 1u);
    // The other store must leave no trace beside the program, not even an empty INI file.
    EXPECT_FALSE(std::filesystem::exists(Sandbox.IniFile()));
    const auto Key = Sandbox.Folder() / "config" / "Velmora" / "duplora";
    // The key's folder is made at the first start already; its files follow with the first save.
    EXPECT_TRUE(std::filesystem::is_directory(Key));
    Form->edtText->setText("  空白つき  ");
    Form->History().Add("/p/A.jpg|/p/B.jpg", "左:A.jpg 右:B.jpg");
    Form.reset();
    EXPECT_TRUE(std::filesystem::exists(Key / "Preferences" / "values.reg"));
    EXPECT_TRUE(std::filesystem::exists(Key / "RecentFiles" / "values.reg"));

    Start();
    EXPECT_EQ(Questions.size(), 1u);
    // The two stores differ here: the INI file trims the spaces around a caption, this one keeps
    // them.
    EXPECT_EQ(Form->edtText->text(), "  空白つき  ");
    ASSERT_EQ(Form->History().Count(), 1);
    EXPECT_EQ(Form->History().Data(0), "/p/A.jpg|/p/B.jpg");
    Form.reset();

    // Without the Preferences key every setting is its default, and the
    // recent pairs still come from their own key.
    std::filesystem::remove_all(Key / "Preferences");
    Start();
    EXPECT_EQ(Form->edtText->text(), "ふろくのビュアーで覗きましょう");
    EXPECT_EQ(Form->History().Count(), 1);
}

TEST_F(MainWindowSettings, SavingToTheKeyStoreReplacesEachKeysFileOnce)
{
    Answer = 7; // No: the per-user store
    Start();
    // The number makes each pair's data different, so the history holds five separate entries; the
    // captions may be equal.
    for (int I = 0; I < 5; ++I)
        Form->History().Add("/p/A" + std::to_string(I) + ".jpg|/p/B.jpg", "左:A.jpg 右:B.jpg");
    const auto Key = Sandbox.Folder() / "config" / "Velmora" / "duplora";
    // The folders must exist before the counters below are set on them. create_directories does
    // nothing for those that are already there.
    std::filesystem::create_directories(Key / "Preferences");
    std::filesystem::create_directories(Key / "RecentFiles");
    TReplacements Top(Key);
    TReplacements Preferences(Key / "Preferences");
    TReplacements Recent(Key / "RecentFiles");
    Form.reset(); // the close writes every setting
    // One replacement for the whole save. Rewriting the file for each value would count many more,
    // and the settings would stand half written on disk in between.
    EXPECT_EQ(Preferences.Of("values.reg"), 1);
    EXPECT_EQ(Recent.Of("values.reg"), 1);
    // Both groups live in keys of their own, so the parent key gets no file.
    EXPECT_EQ(Top.Of("values.reg"), 0);

    // Reads the store back, to show that the single write held all five pairs and the settings
    // too.
    Start();
    EXPECT_EQ(Form->History().Count(), 5);
    EXPECT_EQ(Form->edtText->text(), "ふろくのビュアーで覗きましょう");
}

namespace {

// Answers the settings-location dialog once it is up.
void AnswerPreferences(std::function<void(TSettingsLocationDialog&)> Act)
{
    // Must be called before the action is triggered. trigger() does not return while the dialog is
    // open, and the timer fires inside the dialog's own event loop. Act has to close the dialog,
    // or trigger() would not come back; what it captures by reference stays alive meanwhile, as
    // the test is waiting in that call.
    QTimer::singleShot(0, [Act] {
        auto* Dialog = qobject_cast<TSettingsLocationDialog*>(QApplication::activeModalWidget());
        // Leaves only the lambda when no dialog is up, and Act is then not run. Tests therefore
        // start their result variables with the value that would fail.
        ASSERT_NE(Dialog, nullptr);
        Act(*Dialog);
    });
}

} // namespace

// Moves from INI file to key store and back, then cancels a third attempt. After each move the old
// place must be gone, so that the next start cannot find two stores.
TEST_F(MainWindowSettings, MovingTheSettingsBetweenStoresBothWays)
{
    Start();
    // The new spacing is set in the window only and saved nowhere yet. It must pass through both
    // moves and turn up as 33 in the final INI file.
    Form->trcSpace->setValue(33);
    const auto Key = Sandbox.Folder() / "config" / "Velmora" / "duplora";

    bool PreselectedIni = false;
    AnswerPreferences([&](TSettingsLocationDialog& D) {
        PreselectedIni = D.rdoIni()->isChecked();
        D.RegistryNoteClick(); // the text under an option selects it
        QTest::keyClick(&D, Qt::Key_Return);
    });
    Form->actIniStyle->trigger();
    EXPECT_TRUE(PreselectedIni);
    EXPECT_FALSE(std::filesystem::exists(Sandbox.IniFile()));
    EXPECT_TRUE(std::filesystem::exists(Key / "Preferences" / "values.reg"));
    EXPECT_TRUE(std::filesystem::exists(Key / "RecentFiles" / "values.reg"));

    AnswerPreferences([&](TSettingsLocationDialog& D) {
        EXPECT_TRUE(D.rdoRegistry()->isChecked());
        D.rdoIni()->setChecked(true);
        QTest::keyClick(&D, Qt::Key_Return);
    });
    Form->actIniStyle->trigger();
    // Moving away removes the program's whole key, both groups with it, but stops below the parent
    // folder, which other programs may share.
    EXPECT_FALSE(std::filesystem::exists(Key));
    EXPECT_TRUE(std::filesystem::is_directory(Key.parent_path())); // "\Software\Velmora" stays
    EXPECT_EQ(Value(ReadFile(Sandbox.IniFile()), "ImageSpace"), "33");

    // Escape cancels: nothing moves.
    AnswerPreferences([&](TSettingsLocationDialog& D) {
        D.rdoRegistry()->setChecked(true);
        QTest::keyClick(&D, Qt::Key_Escape);
    });
    Form->actIniStyle->trigger();
    EXPECT_TRUE(std::filesystem::exists(Sandbox.IniFile()));
    EXPECT_FALSE(std::filesystem::exists(Key));
    // The single question is the one from the first start; a move by the dialog asks nothing more.
    EXPECT_EQ(Questions.size(), 1u);
}

// The new store has to be made before the old one is removed. When making it fails, the old files
// must be the same byte for byte and the next start must still read them.
TEST_F(MainWindowSettings, AMoveToAStoreThatCannotBeMadeKeepsTheOldOneWhole)
{
    Answer = 7; // the per-user store
    Start();
    Form->trcSpace->setValue(33);
    Form->History().Add("/p/A.jpg|/p/B.jpg", "左:A.jpg 右:B.jpg");
    // Closing stores the spacing and the pair, so the two texts read below are the state that has
    // to survive.
    Form.reset();
    const auto Key = Sandbox.Folder() / "config" / "Velmora" / "duplora";
    const std::string Preferences = ReadFile(Key / "Preferences" / "values.reg");
    const std::string Recent = ReadFile(Key / "RecentFiles" / "values.reg");

    // A folder stands where the INI file would be made.
    std::filesystem::create_directory(Sandbox.IniFile());
    Start();
    AnswerPreferences([&](TSettingsLocationDialog& D) {
        D.rdoIni()->setChecked(true);
        QTest::keyClick(&D, Qt::Key_Return);
    });
    Form->actIniStyle->trigger();
    // This start raised no error although a folder stands in the INI file's place; the one message
    // comes from the attempted move.
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("を作成できません"), std::string::npos) << Errors[0];
    // Without this, TearDown would report the expected message as a failure.
    Errors.clear();
    EXPECT_EQ(ReadFile(Key / "Preferences" / "values.reg"), Preferences);
    EXPECT_EQ(ReadFile(Key / "RecentFiles" / "values.reg"), Recent);
    EXPECT_TRUE(std::filesystem::is_directory(Sandbox.IniFile()));
    Form.reset();
    Start();
    EXPECT_EQ(Form->trcSpace->value(), 33);
    EXPECT_EQ(Form->History().Count(), 1);
}

// The store vanishes while the window is open. The dialog then has no current place to mark, and
// accepting it with nothing chosen leads to the same question as a first start.
TEST_F(MainWindowSettings, WithNoStoreTheDialogPreselectsNothingAndSavingAsksAgain)
{
    Start();
    std::filesystem::remove(Sandbox.IniFile());
    // Starts as true, so the check also fails if the dialog never came up.
    bool AnyChecked = true;
    AnswerPreferences([&](TSettingsLocationDialog& D) {
        AnyChecked = D.rdoIni()->isChecked() || D.rdoRegistry()->isChecked();
        QTest::keyClick(&D, Qt::Key_Return);
    });
    Form->actIniStyle->trigger();
    EXPECT_FALSE(AnyChecked);
    EXPECT_EQ(Questions.size(), 2u); // SaveSettings found no store and asked
    EXPECT_TRUE(std::filesystem::exists(Sandbox.IniFile()));
}

// The defaults are compared as plain numbers and texts, not through the settings table. They must
// reach the controls and the pair settings even though reading broke off with an error.
TEST_F(MainWindowSettings, AStoreThatFailsAtStartLeavesDefaultsThatWorkAndAreSavedAsSuch)
{
    // A folder where the INI file should be: the store cannot be made.
    std::filesystem::create_directory(Sandbox.IniFile());
    Start();
    ASSERT_FALSE(Errors.empty());
    Errors.clear();
    EXPECT_EQ(Form->trcZoom->value(), 100);
    EXPECT_EQ(Form->ImageHeight(), 300);
    EXPECT_EQ(Form->edtText->text(), "ふろくのビュアーで覗きましょう");
    EXPECT_EQ(Form->PairSettings().TextFont, "ＭＳ Ｐ明朝");
    EXPECT_EQ(Form->PairSettings().TextSize, 18);
    EXPECT_EQ(Form->trcQuality->value(), 2);

    // Opening a pair works with those settings.
    const auto Picture = Sandbox.Folder() / "pic.bmp";
    // The length is given because the bytes hold zeros: as a plain C string the literal would end
    // after its third byte. The 16 bytes added behind it bring the file to 70.
    WriteFile(Picture, std::string("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x04\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0"
                                   "\x10\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0",
                                   54) + std::string(16, '\x40'));
    Guarded([&] { Form->OpenPair(Picture.string(), Picture.string()); });
    EXPECT_TRUE(Errors.empty()) << Errors.front();
    // The composite has the default height of 300, which shows that the defaults reached the
    // session and not only the controls.
    EXPECT_EQ(Form->Session().Composite().Height(), 300);

    // At exit the user picks the per-user store: it receives the defaults,
    // not the layout's placeholders.
    Answer = 7;
    Form.reset();
    Errors.clear();
    const std::string Reg =
        ReadFile(Sandbox.Folder() / "config" / "Velmora" / "duplora" / "Preferences" / "values.reg");
    // 0x12c is 256 + 2 * 16 + 12 = 300.
    EXPECT_NE(Reg.find("\"ImageHeight\"=dword:0000012c"), std::string::npos) << Reg;
    EXPECT_NE(Reg.find("\"Text\"=\"ふろくのビュアーで覗きましょう\""), std::string::npos) << Reg;
    EXPECT_NE(Reg.find("\"TextFont\"=\"ＭＳ Ｐ明朝\""), std::string::npos) << Reg;
}

// The limit of 256 characters holds for typing and not for loading. If it cut the stored text as
// well, opening and closing the program would shorten the user's caption without a word.
TEST_F(MainWindowSettings, ALongStoredCaptionIsKeptWholeWhileTypingStopsAtTheLimit)
{
    const std::string Long(300, 'x');
    WriteFile(Sandbox.IniFile(), "[Preferences]\r\nText=" + Long + "\r\n");
    Start();
    EXPECT_EQ(Form->edtText->text().size(), 300);
    EXPECT_EQ(Form->PairSettings().Text, Long);
    Form.reset();
    EXPECT_EQ(Value(ReadFile(Sandbox.IniFile()), "Text"), Long);

    Start();
    // Typing can shorten the long caption but never grow it again.
    Form->edtText->setFocus();
    // false moves the cursor without selecting; with a selection Backspace would remove more than
    // one character.
    Form->edtText->end(false);
    QTest::keyClick(Form->edtText, Qt::Key_Backspace);
    QTest::keyClicks(Form->edtText, "yz");
    // Backspace leaves 299. That is still above 256, so both typed letters are refused.
    EXPECT_EQ(Form->edtText->text().toStdString(), std::string(299, 'x'));
    Form->edtText->clear();
    QTest::keyClicks(Form->edtText, QString(300, QLatin1Char('a')));
    // From an empty field the limit works as usual: of 300 typed letters the first 256 stay.
    EXPECT_EQ(Form->edtText->text().size(), 256);
}

// The largest and smallest int values. A sum such as left plus width no longer fits an int, so the
// bounds have to be limited before they are added up.
TEST_F(MainWindowSettings, HugeStoredWindowSizesAreClampedToTheScreens)
{
    WriteFile(Sandbox.IniFile(), "[Preferences]\r\nWindow.Left=2147483647\r\nWindow.Top=-2147483648\r\n"
                                 "Window.Width=2147483647\r\nWindow.Height=2147483647\r\n");
    Start();
    const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_GT(Form->height(), 0);
    EXPECT_LE(Form->width(), Area.width());
    EXPECT_LE(Form->height(), Area.height());
    EXPECT_TRUE(Area.intersects(QRect(Form->pos(), Form->size())));
}

// Return accepts the dialog when it is sent to the dialog itself, as in the tests above. With
// Cancel focused, the button must win.
TEST_F(MainWindowSettings, EnterOnTheFocusedCancelButtonCancelsTheMove)
{
    Start();
    Form.reset(); // the INI file now holds the settings
    Start();
    bool Pressed = false;
    AnswerPreferences([&](TSettingsLocationDialog& D) {
        // Chooses the other store first, so a Return that accepted by mistake would move the
        // settings and show in the last two checks.
        D.rdoRegistry()->setChecked(true);
        for (QPushButton* Button : D.findChildren<QPushButton*>())
            if (Button->text() == "キャンセル") {
                // The offscreen platform has no window manager to activate
                // the modal dialog.
                QApplication::setActiveWindow(&D);
                Button->setFocus();
                EXPECT_TRUE(Button->hasFocus());
                QTest::keyClick(Button, Qt::Key_Return);
                Pressed = true;
            }
        // Closes the dialog if the key did not, so that a failing test ends instead of hanging in
        // trigger().
        if (D.isVisible())
            D.reject();
    });
    Form->actIniStyle->trigger();
    EXPECT_TRUE(Pressed);
    EXPECT_TRUE(std::filesystem::exists(Sandbox.IniFile()));
    EXPECT_FALSE(std::filesystem::exists(Sandbox.Folder() / "config" / "Velmora" / "duplora"));
}

// One value has the wrong type among good ones. Reading must go on past it, and the close must not
// replace the good values by defaults.
TEST_F(MainWindowSettings, AValueOfTheWrongKindReadsAsItsDefaultAndLosesNothingElse)
{
    Answer = 7;
    const auto Key = Sandbox.Folder() / "config" / "Velmora" / "duplora";
    std::filesystem::create_directories(Key / "Preferences");
    std::filesystem::create_directories(Key / "RecentFiles");
    // Window.Left is 0x96 = 150, ImageHeight 0x190 = 400, ImageSpace 0x21 = 33 and TextSize 0x18 =
    // 24. Zoom is a text where a number is expected.
    WriteFile(Key / "Preferences" / "values.reg", "\"Window.Left\"=dword:00000096\n\"Zoom\"=\"fifty\"\n"
                                                  "\"ImageHeight\"=dword:00000190\n\"ImageSpace\"=dword:00000021\n"
                                                  "\"Text\"=\"私の写真\"\n\"TextSize\"=dword:00000018\n");
    WriteFile(Key / "RecentFiles" / "values.reg",
              "\"Count\"=dword:00000001\n\"Caption0\"=\"左:A.jpg 右:B.jpg\"\n\"Data0\"=\"/p/A.jpg|/p/B.jpg\"\n");
    Start();
    // An existing key folder settles which store to use, so Answer is not needed for the start.
    EXPECT_TRUE(Questions.empty());
    EXPECT_EQ(Errors, std::vector<std::string>{"'Zoom' のデータ型が不正です."}); // shown once
    Errors.clear();
    EXPECT_EQ(Form->trcZoom->value(), 100);
    EXPECT_EQ(Form->pos().x(), 150);
    EXPECT_EQ(Form->ImageHeight(), 400);
    EXPECT_EQ(Form->trcSpace->value(), 33);
    EXPECT_EQ(Form->edtText->text(), "私の写真");
    EXPECT_EQ(Form->PairSettings().TextSize, 24);
    ASSERT_EQ(Form->History().Count(), 1);
    EXPECT_EQ(Form->History().Data(0), "/p/A.jpg|/p/B.jpg");

    // The save at exit writes back what the user had, the bad value mended.
    Form.reset();
    const std::string Reg = ReadFile(Key / "Preferences" / "values.reg");
    // Zoom comes back as a number, 0x64 = 100, its default; the other four lines are the ones the
    // test put in.
    for (const char* Line : {"\"Zoom\"=dword:00000064", "\"ImageHeight\"=dword:00000190",
                             "\"ImageSpace\"=dword:00000021", "\"Text\"=\"私の写真\"", "\"TextSize\"=dword:00000018"})
        EXPECT_NE(Reg.find(Line), std::string::npos) << Line << "\n" << Reg;
    EXPECT_NE(ReadFile(Key / "RecentFiles" / "values.reg").find("\"Data0\"=\"/p/A.jpg|/p/B.jpg\""), std::string::npos);
}

TEST_F(MainWindowSettings, TheDialogNamesBothPlacesByThePathsReallyInUse)
{
    // $HOME is the sandbox folder: the store moved elsewhere below it.
    setenv("XDG_CONFIG_HOME", (Sandbox.Folder() / "elsewhere").c_str(), 1);
    Start();
    QStringList Texts;
    AnswerPreferences([&](TSettingsLocationDialog& D) {
        // The texts are copied out while the dialog is open and compared after it has gone.
        Texts << D.rdoIni()->text() << D.lblIniNote()->text() << D.rdoRegistry()->text()
              << D.lblRegistryNote()->text();
        D.reject();
    });
    Form->actIniStyle->trigger();
    // Both paths are shown with "~" for the home folder, and the second follows the changed
    // variable instead of the usual folder name.
    EXPECT_EQ(Texts, QStringList({"&INIファイルを使う",
                                  "マルチユーザー環境には対応しませんが、アンインストールが簡単です。"
                                  "シングルユーザー環境ではこちらをお勧めします。設定は~/duplora.iniに保存されます。",
                                  "ユーザー設定フォルダーを使う(&R)",
                                  "マルチユーザー環境ではこちらをお勧めします。設定は~/elsewhere/Velmora/duploraに保存されます。"
                                  "アンインストールの時は必要に応じてこのフォルダーを削除して下さい。"}));
}

namespace {

// Makes the program's folder read-only to the user who runs the test, as
// /usr/bin is to a user. Root may write anywhere, so under root the test gives
// up root's user id while the folder is read-only (keeping it as the saved id
// to take it back); the per-user store is opened to that user.
class TReadOnlyProgramFolder {
public:
    // Changes the rights on construction and undoes them on destruction. As a local of the test it
    // goes before TearDown runs, so the fixture closes a remaining window with the old user and a
    // writable folder.
    TReadOnlyProgramFolder(const std::filesystem::path& Folder, const std::filesystem::path& Store) : FFolder(Folder)
    {
        using std::filesystem::perms;
        // Everybody may read and enter the folder and nobody may write, the owner included. The
        // execute bit is needed to reach files inside it.
        std::filesystem::permissions(Folder, perms::owner_read | perms::owner_exec | perms::group_read |
                                                 perms::group_exec | perms::others_read | perms::others_exec);
        if (::getuid() == 0) {
            // Must come before the user id is given up: afterwards this process no longer owns the
            // store's folder and could not change its rights.
            std::filesystem::permissions(Store, perms::all);
            // Real and effective id become 65534 and the saved id stays 0, which is what allows
            // the way back. If the call fails the test still runs as root, and ReallyReadOnly then
            // says no.
            FDropped = ::setresuid(65534, 65534, 0) == 0;
        }
    }
    ~TReadOnlyProgramFolder()
    {
        // The id is taken back first, since the other user could not change the folder's rights
        // below.
        if (FDropped && ::setresuid(0, 0, 0) != 0)
            std::abort(); // the remaining tests would run under the wrong user
        // Adds the owner's rights to those present, so the folder can be written and emptied
        // again.
        std::filesystem::permissions(FFolder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    }
    // Asks the system instead of looking at the mode bits. access() judges by the real user id,
    // which is why the constructor changes that one too; for root it would report the folder as
    // writable.
    bool ReallyReadOnly() const { return ::access(FFolder.c_str(), W_OK) != 0; }

private:
    std::filesystem::path FFolder;
    bool FDropped = false;
};

} // namespace

// With no way to write beside the program there is nothing to choose, so the start takes the
// per-user store without a question. The dialog must then offer only that one and say why.
TEST_F(MainWindowSettings, AProgramInAFolderTheUserCannotWriteUsesThePerUserStoreWithoutAsking)
{
    const auto Bin = Sandbox.Folder() / "bin";
    const auto Key = Sandbox.Folder() / "config" / "Velmora" / "duplora";
    std::filesystem::create_directory(Bin);
    // The INI file's place follows from the program's path, so from here on it would be
    // bin/duplora.ini.
    TSettingsStore::SetExecutablePath((Bin / "duplora").string());
    TReadOnlyProgramFolder ReadOnly(Bin, Sandbox.Folder() / "config");
    if (!ReadOnly.ReallyReadOnly())
        GTEST_SKIP() << "no way to make a folder read-only for this user";
    Start();
    EXPECT_TRUE(Questions.empty());
    EXPECT_TRUE(std::filesystem::is_directory(Key));
    EXPECT_FALSE(std::filesystem::exists(Bin / "duplora.ini"));

    // Each starts with the opposite of what is expected, so a dialog that never came up fails the
    // checks.
    bool IniEnabled = true, IniChecked = true, RegistryChecked = false;
    QString Why;
    AnswerPreferences([&](TSettingsLocationDialog& D) {
        IniEnabled = D.rdoIni()->isEnabled();
        RegistryChecked = D.rdoRegistry()->isChecked();
        Why = D.lblIniNote()->text();
        D.IniNoteClick(); // the explanation cannot pick what is not offered
        IniChecked = D.rdoIni()->isChecked();
        QTest::keyClick(&D, Qt::Key_Return);
    });
    Form->actIniStyle->trigger();
    EXPECT_FALSE(IniEnabled);
    EXPECT_FALSE(IniChecked);
    EXPECT_TRUE(RegistryChecked);
    EXPECT_EQ(Why, "プログラムのフォルダに書き込めないため、INIファイルは使えません。");
    EXPECT_TRUE(std::filesystem::exists(Key / "Preferences" / "values.reg"));
    EXPECT_FALSE(std::filesystem::exists(Bin / "duplora.ini"));
}

// A readable INI file beside the program serves as the starting values, but it is never the place
// to save to. The user's changes go to the per-user store and win at the next start.
TEST_F(MainWindowSettings, SharedDefaultsBesideAReadOnlyProgramAreReadAndTheUsersOwnGoToThePerUserStore)
{
    const auto Bin = Sandbox.Folder() / "bin";
    const auto Key = Sandbox.Folder() / "config" / "Velmora" / "duplora";
    std::filesystem::create_directory(Bin);
    TSettingsStore::SetExecutablePath((Bin / "duplora").string());
    const std::string Shared = "[Preferences]\r\nImageSpace=44\r\nZoom=150\r\n";
    WriteFile(Bin / "duplora.ini", Shared);
    std::filesystem::permissions(Bin / "duplora.ini", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read |
                                                           std::filesystem::perms::others_read);
    // Comes after the INI file is written, since the folder takes no new files from here on.
    TReadOnlyProgramFolder ReadOnly(Bin, Sandbox.Folder() / "config");
    if (!ReadOnly.ReallyReadOnly())
        GTEST_SKIP() << "no way to make a folder read-only for this user";
    Start();
    EXPECT_TRUE(Questions.empty());
    EXPECT_EQ(Form->trcSpace->value(), 44);
    EXPECT_EQ(Form->trcZoom->value(), 150);
    Form->trcZoom->setValue(50);
    Form.reset(); // no error: the save goes to the per-user store
    // Compared with the whole original text: not a byte of the shared file may change.
    EXPECT_EQ(ReadFile(Bin / "duplora.ini"), Shared);
    EXPECT_TRUE(std::filesystem::exists(Key / "Preferences" / "values.reg"));

    Start();
    EXPECT_TRUE(Questions.empty());
    // The spacing the user never touched is still 44, while the zoom is the user's own 50 and not
    // the shared 150.
    EXPECT_EQ(Form->trcSpace->value(), 44);
    EXPECT_EQ(Form->trcZoom->value(), 50);
}

// A store that never had alignment on is written as before; once on, the
// choice is kept after the other keys, also when turned off again.
TEST_F(MainWindowSettings, AutoAlignIsStoredAfterTheOtherKeysOnceItWasOn)
{
    Start();
    EXPECT_FALSE(Form->chkAutoAlign->isChecked());
    Form->chkAutoAlign->setChecked(true);
    Restart();
    EXPECT_TRUE(Form->chkAutoAlign->isChecked());
    std::string Ini = ReadFile(Sandbox.IniFile());
    EXPECT_EQ(Keys(Ini, "Preferences").back(), "AutoAlign");
    // The 14 keys of a first start plus this one.
    EXPECT_EQ(Keys(Ini, "Preferences").size(), 15u);
    EXPECT_EQ(Value(Ini, "AutoAlign"), "1");

    Form->chkAutoAlign->setChecked(false);
    Restart();
    EXPECT_FALSE(Form->chkAutoAlign->isChecked());
    Ini = ReadFile(Sandbox.IniFile());
    EXPECT_EQ(Keys(Ini, "Preferences").back(), "AutoAlign");
    // Turned off again, the key stays with 0 and is not removed.
    EXPECT_EQ(Value(Ini, "AutoAlign"), "0");
}

// The metadata settings stay out of a store until the user changes them;
// once there, they stay. Off, the GPS box has nothing to decide.
TEST_F(MainWindowSettings, MetadataSettingsAreStoredOnceChanged)
{
    Start();
    EXPECT_TRUE(Form->chkMetadata->isChecked());
    EXPECT_FALSE(Form->chkKeepGps->isChecked());
    EXPECT_TRUE(Form->chkKeepGps->isEnabled());
    Restart();
    std::string Ini = ReadFile(Sandbox.IniFile());
    ASSERT_FALSE(Keys(Ini, "Preferences").empty());
    EXPECT_EQ(Value(Ini, "Metadata"), "<none>");
    EXPECT_EQ(Value(Ini, "KeepGps"), "<none>");

    // The steps run on one store, each building on the one before. The first changes only the GPS
    // box, so Metadata is still absent. The last sets both to their defaults, yet the keys stay,
    // as "1" and "0".
    struct {
        const char* Step;
        bool Metadata;
        bool KeepGps;
        const char* StoredMetadata;
        const char* StoredKeepGps;
    } const Steps[] = {
        {"keep GPS", true, true, "<none>", "1"},
        {"no metadata", false, true, "0", "1"},
        {"both back to their defaults", true, false, "1", "0"},
    };
    for (const auto& S : Steps) {
        SCOPED_TRACE(S.Step);
        Form->chkMetadata->setChecked(S.Metadata);
        // setChecked works on a disabled box too. In the second step the GPS choice is therefore
        // still true and still stored, although the user could not click it.
        Form->chkKeepGps->setChecked(S.KeepGps);
        Restart();
        EXPECT_EQ(Form->chkMetadata->isChecked(), S.Metadata);
        EXPECT_EQ(Form->chkKeepGps->isChecked(), S.KeepGps);
        EXPECT_EQ(Form->chkKeepGps->isEnabled(), S.Metadata);
        Ini = ReadFile(Sandbox.IniFile());
        EXPECT_EQ(Value(Ini, "Metadata"), S.StoredMetadata);
        EXPECT_EQ(Value(Ini, "KeepGps"), S.StoredKeepGps);
    }
}

// The layout is stored as its command-line word once another layout than
// side by side was chosen, after the other keys; a store that never had one
// stays byte for byte what it was. A word the program does not know (a later
// version's layout) reads as side by side.
TEST_F(MainWindowSettings, LayoutIsStoredAsItsWordOnceAnotherWasChosen)
{
    // Two closes without a change must give the same file, which shows that the key is not added
    // just by saving.
    Start();
    Form.reset();
    const std::string Before = ReadFile(Sandbox.IniFile());
    Start();
    EXPECT_EQ(Form->cmbLayout->currentIndex(), 0);
    Form.reset();
    EXPECT_EQ(ReadFile(Sandbox.IniFile()), Before);
    EXPECT_EQ(Value(Before, "Layout"), "<none>");

    Start();
    Form->cmbLayout->setCurrentIndex(2);
    Restart();
    EXPECT_EQ(Form->cmbLayout->currentText(), "アナグリフ (グレー)");
    EXPECT_EQ(Form->PairSettings().Layout, TViewLayout::AnaglyphGray);
    std::string Ini = ReadFile(Sandbox.IniFile());
    EXPECT_EQ(Keys(Ini, "Preferences").back(), "Layout");
    EXPECT_EQ(Value(Ini, "Layout"), "anaglyph-gray");

    Form->cmbLayout->setCurrentIndex(0);
    Restart();
    // Going back to side by side writes its word instead of dropping the key.
    EXPECT_EQ(Value(ReadFile(Sandbox.IniFile()), "Layout"), "sbs");

    // Closed before the file is edited, as a close afterwards would write over the edit.
    Form.reset();
    Ini = ReadFile(Sandbox.IniFile());
    // 10 is the length of "Layout=sbs". The check above has shown that the text is there;
    // otherwise find would give npos and replace would throw.
    const std::string Unknown = Ini.replace(Ini.find("Layout=sbs"), 10, "Layout=hologram");
    WriteFile(Sandbox.IniFile(), Unknown);
    Start();
    EXPECT_EQ(Form->cmbLayout->currentIndex(), 0);
    EXPECT_EQ(Form->PairSettings().Layout, TViewLayout::SideBySide);
}

// A stored height up to 4000 rows is taken as it is; above, the default.
TEST_F(MainWindowSettings, StoredHeightsUpToFourThousandRowsAreTaken)
{
    // The last two rows stand on both sides of the limit: 4000 is kept, 4001 gives the default of
    // 300 and is not clamped to 4000.
    for (const auto& [Stored, Taken] : {std::pair{"1501", 1501}, std::pair{"4000", 4000}, std::pair{"4001", 300}}) {
        SCOPED_TRACE(Stored);
        WriteFile(Sandbox.IniFile(), std::string("[Preferences]\r\nImageHeight=") + Stored + "\r\n");
        Start();
        EXPECT_EQ(Form->ImageHeight(), Taken);
        EXPECT_EQ(Form->edtHeight->text(), QString::number(Taken));
        // Closing writes the file, so it must happen before the next round puts its own text
        // there.
        Form.reset();
    }
}

// The automatic window follows the same rule, its key after AutoAlign's: a
// store where it was never on gets no key, whatever else is on.
TEST_F(MainWindowSettings, AutoWindowIsStoredAfterAutoAlignOnceItWasOn)
{
    Start();
    EXPECT_FALSE(Form->chkAutoWindow->isChecked());
    // Only alignment is switched on, to show that one automatic setting does not bring the other's
    // key with it.
    Form->chkAutoAlign->setChecked(true);
    Restart();
    std::string Ini = ReadFile(Sandbox.IniFile());
    EXPECT_EQ(Keys(Ini, "Preferences").back(), "AutoAlign");
    EXPECT_EQ(Value(Ini, "AutoWindow"), "<none>");

    Form->chkAutoWindow->setChecked(true);
    // Alignment goes off but keeps its key, because it was on before. The order of the two keys
    // can therefore be checked here.
    Form->chkAutoAlign->setChecked(false);
    Restart();
    EXPECT_TRUE(Form->chkAutoWindow->isChecked());
    Ini = ReadFile(Sandbox.IniFile());
    std::vector<std::string> Written = Keys(Ini, "Preferences");
    // Guards the index below: size() is unsigned, and with fewer than two keys size() - 2 would
    // wrap to a huge number.
    ASSERT_GE(Written.size(), 2u);
    EXPECT_EQ(Written[Written.size() - 2], "AutoAlign");
    EXPECT_EQ(Written.back(), "AutoWindow");
    EXPECT_EQ(Value(Ini, "AutoWindow"), "1");

    Form->chkAutoWindow->setChecked(false);
    Restart();
    EXPECT_FALSE(Form->chkAutoWindow->isChecked());
    Ini = ReadFile(Sandbox.IniFile());
    EXPECT_EQ(Keys(Ini, "Preferences").back(), "AutoWindow");
    EXPECT_EQ(Value(Ini, "AutoWindow"), "0");
}
