/*
 * Checks how a thrown exception turns into an error box and what that box says. The fixture sets a
 * hook that collects the texts in Shown, so the tests using it can throw from a plain call or from
 * a Qt event handler and then compare the list. Two tests without the fixture put up the box
 * itself and read it through TMessageBoxCatcher. The last one checks the language and the window
 * icon.
 */
#include "ui/Application.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QLocale>
#include <QTest>

#include <system_error>
#include <vector>

#include "MessageBoxCatcher.h"
#include "platform/Exception.h"
#include "ui/MessageDialogs.h"

using namespace pairlume;

namespace {

class CapturedErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        TApplication::SetErrorBoxHook([this](const std::string& Text) { Shown.push_back(Text); });
    }
    // The hook holds a pointer to this fixture, so it has to go before Shown is destroyed.
    void TearDown() override { TApplication::SetErrorBoxHook(nullptr); }
    std::vector<std::string> Shown;
};

// Throws from its event handler, the way a faulty handler would.
class TThrowingObject : public QObject {
public:
    bool event(QEvent* Event) override
    {
        // Other event types go on to QObject, so only the events the test sends itself throw.
        if (Event->type() == QEvent::User)
            throw Exception(TMsg::UnexpectedError);
        return QObject::event(Event);
    }
};

} // namespace

TEST(ApplicationTest, ErrorTextGetsAFullStopAfterCharactersThatSortAfterIt)
{
    struct TCase {
        const char* Message;
        const char* Shown;
    };
    // The last character decides: one that sorts after '.' (0x2E) gets a full stop, while '.'
    // itself and those before it get none. So "a-" (0x2D) stays and "a/" (0x2F) becomes "a/.". The
    // Japanese full stop sorts after it too and gets a second one, a line end gets none, and an
    // empty text stays empty.
    for (const TCase& C : {TCase{"abc", "abc."}, TCase{"abc.", "abc."}, TCase{"abc!", "abc!"},
                           TCase{"a-", "a-"}, TCase{"a/", "a/."}, TCase{"", ""},
                           TCase{"読み込めません。", "読み込めません。."}, TCase{"JPEG エラー #42", "JPEG エラー #42."},
                           TCase{"C:\\path\\", "C:\\path\\."}, TCase{"行\r\n", "行\r\n"}}) {
        SCOPED_TRACE(C.Message);
        EXPECT_EQ(TApplication::ErrorBoxText(C.Message), C.Shown);
    }
}

TEST_F(CapturedErrors, GuardShowsEveryKindOfException)
{
    Guarded([] { throw Exception(TMsg::PictureTooLarge); });
    Guarded([] { throw Exception(TMsg::UnknownExtension, "a.gif"); });
    Guarded([] { throw std::runtime_error("plain"); });
    Guarded([] { throw 42; });
    // The standard library's texts are English: none of them reaches the box.
    Guarded([] { throw std::bad_alloc(); });
    // The size is beyond max_size(), so reserve throws std::length_error without trying to
    // allocate.
    Guarded([] { std::vector<char>().reserve(std::size_t(-1)); });
    Guarded([] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); });
    bool Ran = false;
    Guarded([&] { Ran = true; });
    EXPECT_TRUE(Ran);
    // Seven calls throw and the eighth does not, so Shown holds one text for each throw, in call
    // order.
    ASSERT_EQ(Shown.size(), 7u);
    EXPECT_EQ(Shown[0], "画像が大きすぎます.");
    // The file at fault on a line of its own.
    EXPECT_EQ(Shown[1], "この拡張子のファイルは読み込めません。\r\na.gif.");
    EXPECT_EQ(Shown[2], "処理中に予期しないエラーが発生しました.");
    EXPECT_FALSE(Shown[3].empty());
    EXPECT_EQ(Shown[4], "メモリが不足しています.");
    EXPECT_EQ(Shown[5], "処理中に予期しないエラーが発生しました.");
    EXPECT_EQ(Shown[6], "処理中に予期しないエラーが発生しました.");
}

TEST_F(CapturedErrors, AnExceptionReachingTheEventLoopIsShownNotFatal)
{
    TThrowingObject Object;
    QEvent Event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&Object, &Event));
    // Qt deletes a posted event after delivery, so this one comes from the heap; the one sent
    // directly may live on the stack.
    QCoreApplication::postEvent(&Object, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown, (std::vector<std::string>{"処理中に予期しないエラーが発生しました.",
                                               "処理中に予期しないエラーが発生しました."}));
}

TEST(ApplicationTest, TheRealErrorBoxAppearsAndCloses)
{
    TCaughtBox Box;
    {
        TMessageBoxCatcher Catcher(Box);
        TApplication::ShowException(Exception(Msg(TMsg::CannotCreateFile, TMsg::DiskFull), "x.jpg"));
    }
    EXPECT_EQ(Box.Count, 1);
    EXPECT_EQ(Box.Title, "Pairlume");
    EXPECT_EQ(Box.Text, "ファイル x.jpg を作成できません（ディスクの空き容量が足りません）.");
    EXPECT_EQ(Box.Icon, QMessageBox::Critical);
    EXPECT_EQ(Box.Buttons, QStringList({"OK"}));
}

TEST(ApplicationTest, TheErrorBoxBelongsToTheMainWindowWhenNoWindowIsActive)
{
    // Right after a file dialog has closed no window is active.
    QWidget Main;
    TProgramWindow Form(&Main);
    // Both are preconditions: with an active window the box could take that as its parent, and the
    // fallback would go untested.
    ASSERT_EQ(TProgramWindow::FirstProgramWindow(), &Main);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    TCaughtBox Box;
    {
        TMessageBoxCatcher Catcher(Box);
        TApplication::ShowException(Exception(TMsg::CannotOpenFile, "x.jpg"));
    }
    EXPECT_EQ(Box.Count, 1);
    EXPECT_TRUE(Box.ParentIsSet);
}

TEST(ApplicationTest, SpeaksJapaneseAndCarriesItsIcon)
{
    EXPECT_EQ(QLocale().language(), QLocale::Japanese);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "キャンセル");
    EXPECT_EQ(TApplication::Title(), "Pairlume");
    const QIcon Icon = QApplication::windowIcon();
    ASSERT_FALSE(Icon.isNull());
    // QIcon may give a smaller pixmap than asked for but does not enlarge one, so a full 256 x 256
    // shows that a picture of that size is there.
    for (int Size : {16, 32, 48, 64, 128, 256})
        EXPECT_EQ(Icon.pixmap(Size).size(), QSize(Size, Size)) << Size;
}
