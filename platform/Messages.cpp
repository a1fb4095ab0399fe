/*
 * Turns message codes into text. The catalogue is expanded into a table indexed by the code's
 * numeric value, so a lookup is a plain array access. Rendering walks a text once, replaces its
 * placeholders and recurses into arguments, with all output appended to one string.
 */
#include "platform/Messages.h"

#include <array>
#include <iterator>

namespace pairlume {

namespace {

struct TEntry {
    const char* Name;
    const char* Text;
};

// The texts, in the order of the codes.
constexpr TEntry Japanese[] = {
#define PAIRLUME_MESSAGE(Code, Text) {#Code, Text},
#include "platform/MessageList.h"
#undef PAIRLUME_MESSAGE
};

const TEntry& EntryOf(TMsg Code)
{
    const auto I = std::size_t(Code);
    // A value past the table's end gets the first entry instead of an out-of-bounds read.
    return I < std::size(Japanese) ? Japanese[I] : Japanese[0];
}

void Render(const TMessage& Message, const std::string& File, std::string& Out)
{
    // Appended without a scan, so a file name that contains %1 or %F stays as it is.
    if (Message.Code == TMsg::Verbatim) {
        Out += Message.Text;
        return;
    }
    const std::string_view Text = EntryOf(Message.Code).Text;
    for (std::size_t I = 0; I < Text.size(); ++I) {
        const char C = Text[I];
        if (C != '%' || I + 1 == Text.size()) {
            Out += C;
            continue;
        }
        const char Next = Text[I + 1];
        if (Next >= '1' && Next <= '9') {
            const std::size_t Arg = std::size_t(Next - '1');
            // With two arguments, %3 gives index 2, which is out of range: nothing is appended,
            // yet the placeholder is still skipped.
            if (Arg < Message.Args.size())
                Render(Message.Args[Arg], File, Out);
            ++I;
        } else if (Next == 'F') {
            Out += File;
            ++I;
        } else if (Next == '%') {
            Out += '%';
            ++I;
        } else {
            // Only the % is consumed; the next pass handles the character after it.
            Out += C;
        }
    }
}

} // namespace

TMessage TMessage::Verbatim(std::string Text)
{
    TMessage M(TMsg::Verbatim);
    M.Text = std::move(Text);
    return M;
}

std::string MessageText(const TMessage& Message, const std::string& File)
{
    std::string Out;
    Render(Message, File, Out);
    return Out;
}

bool NamesFile(TMsg Code)
{
    return std::string_view(EntryOf(Code).Text).find("%F") != std::string_view::npos;
}

const char* MessageCodeName(TMsg Code)
{
    return EntryOf(Code).Name;
}

std::vector<TMsg> AllMessageCodes()
{
    std::vector<TMsg> Codes;
    for (std::size_t I = 0; I < std::size(Japanese); ++I)
        Codes.push_back(TMsg(I));
    return Codes;
}

} // namespace pairlume
