#pragma once
// The application object: title, icon, Japanese translations, and the standard
// error box that every handler's failure ends in.
#include <QApplication>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/Exception.h"

class QTranslator;

namespace pairlume {

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& Argc, char** Argv);
    ~TApplication() override;

    static QString Title();
    static void SetTitle(const QString& Value);

    // The text the error box shows for Message: a "." is appended when the
    // last character sorts after ".".
    static std::string ErrorBoxText(const std::string& Message);
    // The standard error box: caption the title, error icon, one OK button;
    // the error's message, and the file at fault where it does not name it.
    static void ShowException(const Exception& Error);
    // Shows the error box for the exception in flight or the one given.
    static void HandleException(std::exception_ptr Error) noexcept;

    // Lets a caller (a test) receive the box's text instead of a modal box.
    // Returns the hook that was installed before.
    using TErrorBoxHook = std::function<void(const std::string& Text)>;
    static TErrorBoxHook SetErrorBoxHook(TErrorBoxHook Hook);

    // The last line of defence: an exception that reaches the event loop is
    // shown in the error box instead of ending the program.
    bool notify(QObject* Receiver, QEvent* Event) override;

private:
    std::unique_ptr<QTranslator> FTranslator;
};

// Runs a handler; whatever it throws is shown in the standard error box and
// goes no further.
template <class F>
void Guarded(F&& Handler) noexcept
{
    try {
        Handler();
    } catch (...) {
        TApplication::HandleException(std::current_exception());
    }
}

} // namespace pairlume
