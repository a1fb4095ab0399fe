#pragma once
// Every text the program shows the user is an entry of one catalogue
// (platform/MessageList.h), named by a code. Code passes messages around as
// values (a code and its arguments) and turns them into text only where the
// text is shown: the window's message boxes and labels, the command line's
// output. A text is never searched, cut or glued to another in code.
//
// A text's placeholders: %1 to %9 its arguments, %F the file it is about,
// %% a percent sign; any other % stands for itself.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pairlume {

enum class TMsg : std::uint16_t {
#define PAIRLUME_MESSAGE(Code, Text) Code,
#include "platform/MessageList.h"
#undef PAIRLUME_MESSAGE
};

// A message: its code and its arguments, which are messages themselves (a
// reason inside a sentence) or verbatim texts (a file's name, a number).
struct TMessage {
    TMsg Code = TMsg::None;
    std::vector<TMessage> Args;
    // The text of a Verbatim message.
    std::string Text;

    TMessage() = default;
    TMessage(TMsg Code) : Code(Code) {}
    TMessage(TMsg Code, std::vector<TMessage> Args) : Code(Code), Args(std::move(Args)) {}
    // A text shown as it is: names, numbers, words of the command line.
    static TMessage Verbatim(std::string Text);

    bool Empty() const { return Code == TMsg::None; }
    bool operator==(const TMessage&) const = default;
};

namespace MessageArgs {
inline TMessage Of(const TMessage& M) { return M; }
inline TMessage Of(TMsg Code) { return TMessage(Code); }
inline TMessage Of(std::string Text) { return TMessage::Verbatim(std::move(Text)); }
inline TMessage Of(std::string_view Text) { return TMessage::Verbatim(std::string(Text)); }
inline TMessage Of(const char* Text) { return TMessage::Verbatim(Text); }
template <class T>
    requires std::is_integral_v<T>
TMessage Of(T Number)
{
    return TMessage::Verbatim(std::to_string(Number));
}
} // namespace MessageArgs

// Msg(TMsg::CannotOpenFile), Msg(TMsg::JpegError, 42): a message with its
// arguments; texts and numbers are taken verbatim (numbers in decimal).
template <class... TArgs>
TMessage Msg(TMsg Code, TArgs&&... Args)
{
    return TMessage(Code, {MessageArgs::Of(std::forward<TArgs>(Args))...});
}

// The message's text in the program's language; File fills %F.
std::string MessageText(const TMessage& Message, const std::string& File = {});
// Whether the code's text names the file it is about (holds %F).
bool NamesFile(TMsg Code);
// The code's name ("CannotOpenFile"), for logs and tests; never shown.
const char* MessageCodeName(TMsg Code);
// Every code, in the catalogue's order.
std::vector<TMsg> AllMessageCodes();

} // namespace pairlume
